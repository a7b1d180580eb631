/*
 * Runs the install program inside this process with its standard descriptors redirected, then
 * returns what it printed. The scratch file and /dev/null are opened first, StandardHandles saves
 * the real descriptors and swaps these in, and its destructor swaps them back before the text is
 * read. The descriptors belong to the whole process, so anything else writing to them during the
 * run would land in the scratch file.
 */
#include "kit/in_process_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include "files/name_walk.h"
#include "files/scratch_file.h"
#include "system/host_fault.h"

namespace yg {
namespace {

constexpr std::array<int, 3> kStandard = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

// The standard file descriptors as they were, put back when it goes.
class StandardHandles {
 public:
  explicit StandardHandles(Sys& sys) : sys_(sys) {}
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;
  ~StandardHandles() { PutBack(); }

  std::optional<std::string> Save() {
    for (std::size_t i = 0; i < kStandard.size(); ++i) {
      // The copies start at 3 so that none takes a standard number that happens to be free, where
      // Give would overwrite it.
      const int copy = ::fcntl(kStandard[i], F_DUPFD_CLOEXEC, 3);
      if (copy < 0) return Why("cannot keep the standard file descriptors aside", errno);
      saved_[i] = Fd(sys_, copy);
    }
    return std::nullopt;
  }
  // A failure halfway is not undone here; the destructor puts back whatever was saved.
  std::optional<std::string> Give(int input, int output) {
    if (Dup2Retrying(sys_, input, STDIN_FILENO) < 0 ||
        Dup2Retrying(sys_, output, STDOUT_FILENO) < 0 ||
        Dup2Retrying(sys_, output, STDERR_FILENO) < 0) {
      return Why("cannot give the run its standard file descriptors", errno);
    }
    return std::nullopt;
  }
  void PutBack() {
    for (std::size_t i = 0; i < kStandard.size(); ++i) {
      if (saved_[i].valid()) (void)Dup2Retrying(sys_, saved_[i].get(), kStandard[i]);
      // Emptied once restored, so a second call does nothing.
      saved_[i].Reset();
    }
  }

 private:
  Sys& sys_;
  std::array<Fd, 3> saved_;
};

std::string ReadBack(Sys& sys, int fd) {
  std::string text;
  char block[16 * 1024];
  while (text.size() < kMaxRunText) {
    // Reads by position, so it starts at the file's beginning wherever the run's writes left the
    // offset. An error ends the text as the end of the file does.
    const ssize_t n = PreadRetrying(sys, fd, block, sizeof block, static_cast<off_t>(text.size()));
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  // After short reads the last block can run past the limit.
  if (text.size() > kMaxRunText) text.resize(kMaxRunText);
  return text;
}

}  // namespace

std::optional<std::string> RunInstallOnDay(Sys& sys, const std::string& dateText,
                                           char* const* environment,
                                           const std::optional<RunRights>& rights, DayRun* run) {
  Fd scratch;
  if (auto err = OpenScratch(sys, &scratch)) return Why("no scratch file for the run's text", *err);
  const int null = sys.Open(AT_FDCWD, "/dev/null", O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (null < 0) return Why("cannot open /dev/null", errno);
  Fd input(sys, null);
  {
    StandardHandles handles(sys);
    if (auto why = handles.Save()) return why;
    if (auto why = handles.Give(input.get(), scratch.get())) return why;
    static const char* const kAnsi[] = {"ansi"};
    run->outcome = RunProgram(std::span<const char* const>(kAnsi),
                              RunSetting{false, dateText, environment, rights});
  }
  run->text = ReadBack(sys, scratch.get());
  return std::nullopt;
}

}  // namespace yg
