// The harness against what killed runs of libfaketime leave under /dev/shm.
// Its names are planted for the pids that the next processes are likely to get,
// so any other run under faketime at the same time could meet them: these tests
// run alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"

namespace yg::e2e {
namespace {

// Leftover clock names for the next pids, removed again at the end.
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
      if (fd < 0) continue;  // someone else's: left alone
      close(fd);
      made_.emplace(wrapped, name);
    }
  }
  ~StaleFakeClocks() {
    for (const auto& [pid, name] : made_) shm_unlink(name.c_str());
  }
  bool Covers(pid_t pid) const { return made_.count(pid) != 0; }

 private:
  std::map<long, std::string> made_;
};

TEST(RunningProgramTest, FakeTimeIsNotDisturbedByWhatKilledRunsLeft) {
  StaleFakeClocks stale(400);
  RunOptions options = Bash("date +%m-%d-%Y");
  options.fakeTime = "@1992-12-22 12:00:00";
  RunningProgram p(options);
  EXPECT_TRUE(p.WaitExit().Ok());
  if (!stale.Covers(p.pid())) GTEST_SKIP() << "the run's pid fell outside the stale names";
  EXPECT_EQ(p.screen().RowText(1), "12-22-1992") << p.screen().Dump();
  EXPECT_FALSE(p.screen().Contains("libfaketime")) << p.screen().Dump();
}

}  // namespace
}  // namespace yg::e2e
