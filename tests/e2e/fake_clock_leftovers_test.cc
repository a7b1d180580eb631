// The harness against what killed runs of libfaketime leave under /dev/shm.
// Its names are planted for the pids that the next processes are likely to get,
// so the test runs in a child with a /dev/shm of its own: no other run on the
// machine meets them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"

namespace yg::e2e {
namespace {

// Leftover clock names for the next pids.
class StaleFakeClocks {
 public:
  explicit StaleFakeClocks(int count) {
    long last = 0;
    long max = 32768;
    std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
    std::ifstream("/proc/sys/kernel/pid_max") >> max;
    for (long pid = last + 1; pid <= last + count; ++pid) {
      const long wrapped = pid < max ? pid : 300 + (pid - max);
      const std::string name = "/faketime_shm_" + std::to_string(wrapped);
      const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
      if (fd < 0) continue;
      close(fd);
      made_.insert(wrapped);
    }
  }
  bool Covers(pid_t pid) const { return made_.count(pid) != 0; }

 private:
  std::set<long> made_;
};

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return static_cast<bool>(file);
}

// A mount namespace of the process's own with a fresh /dev/shm: as root, or
// else in a user namespace where the user is root.
bool OwnDevShm() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
             !WriteFile("/proc/self/setgroups", "deny") ||
             !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
             !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0;
}

// What `body` returns, run in a child process with a /dev/shm of its own;
// nothing when the child could not have one. The body must not use the test
// framework, which lives in this process.
std::optional<std::string> InOwnDevShm(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (!OwnDevShm()) _exit(1);
    const std::string text = body();
    const bool sent = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(sent ? 0 : 2);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

constexpr char kOutside[] = "outside";

TEST(RunningProgramTest, FakeTimeIsNotDisturbedByWhatKilledRunsLeft) {
  // The first line: the run's first row; then the whole screen.
  const std::optional<std::string> shown = InOwnDevShm([] {
    StaleFakeClocks stale(4000);
    RunOptions options = Bash("date +%m-%d-%Y");
    options.fakeTime = "@1992-12-22 12:00:00";
    RunningProgram p(options);
    const ExitStatus status = p.WaitExit();
    if (!stale.Covers(p.pid())) return std::string(kOutside);
    return p.screen().RowText(1) + "\n" + status.Describe() + "\n" + p.screen().Dump();
  });
  if (!shown) GTEST_SKIP() << "no /dev/shm of the test's own (a mount namespace)";
  if (*shown == kOutside) GTEST_SKIP() << "the run's pid fell outside the stale names";
  const std::size_t end = shown->find('\n');
  EXPECT_EQ(shown->substr(0, end), "12-22-1992") << *shown;
  EXPECT_NE(shown->find("\nexit status 0\n"), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("libfaketime"), std::string::npos) << *shown;
}

}  // namespace
}  // namespace yg::e2e
