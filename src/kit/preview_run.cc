#include "kit/preview_run.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "board/config_file.h"
#include "board/copy_words.h"
#include "clock/date.h"
#include "command/command.h"
#include "files/file_copy.h"
#include "files/scratch_file.h"
#include "kit/greetings.h"
#include "kit/in_process_run.h"
#include "kit/run_summary.h"
#include "system/host_fault.h"

extern char** environ;

namespace yg {
namespace {

constexpr std::string_view kScratchLogon = "logon.ans";
constexpr std::string_view kLineEnd = "\r\n";

// The preview runs the built-in copy alone: no COMSPEC program on its behalf.
std::vector<char*> EnvironmentWithoutComspec() {
  std::vector<char*> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsComspecEntry(*entry)) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

// The day on the scratch board: its YULCFG.DAT names a directory as the board's
// does, with or without its '/', and the logon screen to be; the directory holds
// the greeting that the day's copy reads. A greeting that cannot be read is
// left out, and `unread` says why: the day's copy fails on it as on the board.
std::optional<std::string> FillScratch(Sys& sys, const BoardConfig& config,
                                       const std::string& scratchDir, const std::string& screen,
                                       ScratchBoard& scratch, std::optional<HostFault>* unread) {
  if (auto why = scratch.Make(ScratchBase())) return why;
  const std::string lines = scratchDir + std::string(kLineEnd) + std::string(kScratchLogon);
  if (auto why = scratch.Put(kConfigFileName, lines + std::string(kLineEnd))) return why;
  if (screen.empty()) return std::nullopt;
  std::string bytes;
  const std::string source = config.greetingDir + screen;
  if (auto fault = ReadWholeFile(sys, source, kMaxScratchGreeting, &bytes)) {
    // A greeting too big is the preview's own limit.
    if (fault->err == EFBIG)
      return source + " is over the preview's " + std::to_string(kMaxScratchGreeting) + " bytes";
    *unread = fault;
    return std::nullopt;
  }
  return scratch.Put(scratchDir + screen, bytes);
}

// Each line of `text` that starts with `from`, made `to` up to its end.
void ReplaceLines(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t content = end > at && text[end - 1] == '\r' ? end - 1 : end;
    if (std::string_view(text).substr(at, content - at).starts_with(from)) {
      text.replace(at, content - at, to);
      end = at + to.size() + (end - content);
    }
    at = end + 1;
  }
}

// The run's text as the board's own run prints it.
std::string InBoardNames(std::string text, const BoardConfig& config, const std::string& scratchDir,
                         const std::string& screen, const std::optional<HostFault>& unread) {
  const auto copying = [](std::string_view from, std::string_view to) {
    return std::string(kCopyingFrom) + std::string(from) + std::string(kCopyingTo) +
           std::string(to) + std::string(kCopyingEnd);
  };
  ReplaceLines(text, copying(scratchDir, kScratchLogon), copying(config.greetingDir, config.logon));
  if (unread) {
    ReplaceLines(
        text, std::string(kCannotCopy) + scratchDir + screen + ": ",
        std::string(kCannotCopy) + config.greetingDir + screen + ": " + HostFaultText(*unread));
  }
  return text;
}

// What the copy left on the scratch board, looked at from within it.
void LookAtLogon(Sys& sys, const std::string& scratchDir, ScratchDay* day) {
  day->landed = GreetingHeldBy(sys, scratchDir, kScratchLogon);
  (void)ReadWholeFile(sys, kScratchLogon, kMaxScratchGreeting, &day->screen);
}

}  // namespace

ScratchDay RunOnScratch(Sys& sys, const BoardConfig& config, const std::tm& day,
                        const std::string& dayLabel, ScratchBoard& scratch) {
  ScratchDay result;
  const int back = sys.Open(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (back < 0) {
    result.problems.push_back(Why("cannot keep the board's directory", errno));
    return result;
  }
  Fd board(sys, back);
  RemoveDeadScratchBoards(sys, ScratchBase());
  const std::string scratchDir =
      !config.greetingDir.empty() && config.greetingDir.back() == '/' ? "ansi/" : "ansi";
  const std::string screen = ScreenOfDay(day);
  std::optional<HostFault> unread;
  if (auto why = FillScratch(sys, config, scratchDir, screen, scratch, &unread)) {
    result.problems.push_back(*why);
    return result;
  }
  if (auto why = scratch.Enter()) {
    result.problems.push_back(*why);
    return result;
  }
  std::vector<char*> environment = EnvironmentWithoutComspec();
  DayRun run;
  // The run is in the scratch board, not the board: it takes the rights for
  // that directory itself.
  const auto why = RunInstallOnDay(sys, DateTextOf(day), environment.data(), std::nullopt, &run);
  if (!why && PrintedLine(run.text, kOneFileCopied)) LookAtLogon(sys, scratchDir, &result);
  if (auto left = scratch.Leave(board.get())) result.problems.push_back(*left);
  if (why) {
    result.problems.push_back("the run on " + dayLabel + " could not start: " + *why);
    return result;
  }
  result.ran = true;
  result.text = InBoardNames(std::move(run.text), config, scratchDir, screen, unread);
  result.failure = RunFailure(result.text, run.outcome.report);
  result.copied = PrintedLine(result.text, kOneFileCopied);
  return result;
}

}  // namespace yg
