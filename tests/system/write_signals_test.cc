#include "system/write_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_folder.h"

namespace yg {
namespace {

// Each write fails as the signal's own cause would have it, and the child lives
// to say so: 0 when both failed with their errno, the step that went wrong else.
int FailedWritesInChild(const std::string& file, bool ignore) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  if (ignore) IgnoreFailedWriteSignals(RealSys());
  int fds[2];
  if (::pipe(fds) != 0) ::_exit(10);
  ::close(fds[0]);
  if (::write(fds[1], "x", 1) != -1 || errno != EPIPE) ::_exit(11);
  const rlimit limit{1, 1};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(12);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) ::_exit(13);
  if (::write(fd, "xy", 2) != 1) ::_exit(14);
  if (::write(fd, "y", 1) != -1 || errno != EFBIG) ::_exit(15);
  ::_exit(0);
}

TEST(WriteSignals, AFailedWriteIsAnErrorAndNotTheProcesssEnd) {
  testing::TempFolder folder;
  const int status = FailedWritesInChild(folder / "limited", true);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The child above proves something only where these signals would end it.
TEST(WriteSignals, WithoutThemTheFirstFailedWriteEndsTheProcess) {
  testing::TempFolder folder;
  const int status = FailedWritesInChild(folder / "limited", false);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

}  // namespace
}  // namespace yg
