#include "system/sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/fault_sys.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;

std::string Drain(int fd) {
  std::string read;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    read.append(buffer, static_cast<std::size_t>(n));
  }
  return read;
}

// What a write meets on a terminal, a pipe or a full disk: everything but a
// real failure is gone through, as a blocking write would.
TEST(WriteWhole, GoesOnAsABlockingWriteWouldAndStopsAtAFailure) {
  struct Case {
    const char* name;
    void (*plant)(FaultSys&);
    std::string sent;
  } cases[] = {
      {"interrupted", [](FaultSys& s) { s.FailAt(Call::kWrite, 1, EINTR); }, "report line"},
      {"would block", [](FaultSys& s) { s.FailAt(Call::kWrite, 1, EAGAIN); }, "report line"},
      {"short", [](FaultSys& s) { s.ShortWriteAt(1); }, "report line"},
      {"hung up", [](FaultSys& s) { s.FailFrom(Call::kWrite, 1, EIO); }, ""},
      {"short, then full",
       [](FaultSys& s) {
         s.ShortWriteAt(1);
         s.FailFrom(Call::kWrite, 2, ENOSPC);
       },
       "repor"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FaultSys sys;
    c.plant(sys);
    const std::size_t done = WriteWhole(sys, fds[1], "report line");
    close(fds[1]);
    EXPECT_EQ(Drain(fds[0]), c.sent) << c.name;
    EXPECT_EQ(done, c.sent.size()) << c.name;
    close(fds[0]);
  }
}

TEST(OpenRetrying, AnInterruptedOpenIsMadeAgainAndNothingElse) {
  struct Case {
    const char* name;
    int err;  // of the first open
    bool opened;
    int opens;
  } cases[] = {
      {"interrupted", EINTR, true, 2},
      {"refused", EACCES, false, 1},
      {"no handle left", EMFILE, false, 1},
  };
  for (const Case& c : cases) {
    FaultSys sys;
    sys.FailAt(Call::kOpen, 1, c.err);
    const int fd = OpenRetrying(sys, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(fd >= 0, c.opened) << c.name;
    if (!c.opened) {
      EXPECT_EQ(errno, c.err) << c.name;
    }
    EXPECT_EQ(sys.count(Call::kOpen), c.opens) << c.name;
    if (fd >= 0) close(fd);
  }
}

}  // namespace
}  // namespace yg
