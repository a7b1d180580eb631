/*
 * Checks the helpers that repeat a system call after a passing interruption and hand other
 * failures back to the caller. The tables plant faults in a FaultSys, run the helper on a real
 * pipe, file, handle or child, and compare what came of it. Where calls are counted, 2 means that
 * the planted failure was followed by one more call, and 1 that the helper gave up at once.
 */
#include "system/sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "support/fault_sys.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::TempFolder;

// Stops at the end of the data or at an error. On a pipe the writing end must be closed first, or
// the last read would block.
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
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*plant)(FaultSys&);
    // What must arrive in the pipe; its length is also the count that WriteWhole must return, even
    // after a failure.
    std::string sent;
  } cases[] = {
      {"interrupted", [](FaultSys& s) { s.FailAt(Call::kWrite, 1, EINTR); }, "report line"},
      {"would block", [](FaultSys& s) { s.FailAt(Call::kWrite, 1, EAGAIN); }, "report line"},
      {"short", [](FaultSys& s) { s.ShortWriteAt(1); }, "report line"},
      {"hung up", [](FaultSys& s) { s.FailFrom(Call::kWrite, 1, EIO); }, ""},
      {"short, then full",
       [](FaultSys& s) {
         // The first write takes 5 of the 11 bytes and the second fails, so "repor" arrives and 5
         // is returned.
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
    // Drain needs this to meet the end of the pipe. Writing before anyone reads does not block, as
    // 11 bytes fit in the pipe's buffer.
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
    // The fault is planted on the first open alone, so a second one reaches the real /dev/null and
    // gives a handle.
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

// A pipe that holds `bytes`, its writing end closed: a read meets them, then the end.
struct FilledPipe {
  int fds[2] = {-1, -1};
  explicit FilledPipe(std::string_view bytes) {
    // If this fails, both ends stay -1 and a later read fails too, rather than reading some other
    // descriptor.
    if (pipe(fds) != 0) return;
    (void)::write(fds[1], bytes.data(), bytes.size());
    close(fds[1]);
  }
  ~FilledPipe() { close(fds[0]); }
};

// Each read and its kin as one call: an interrupted one is made again,
// and what fails otherwise is told with its errno, never made again.
TEST(ReadRetrying, AnInterruptedReadIsMadeAgainAndNothingElse) {
  struct Case {
    const char* name;
    int err;  // of the first call
    // The 5 bytes of "bytes" once a read gets through, or -1 when the failure is passed on.
    ssize_t got;
    int calls;
  } cases[] = {
      {"interrupted", EINTR, 5, 2},
      {"failed", EIO, -1, 1},
      {"would block", EAGAIN, -1, 1},
  };
  for (const Case& c : cases) {
    FilledPipe filled("bytes");
    FaultSys sys;
    sys.FailAt(Call::kRead, 1, c.err);
    char buf[16] = {};
    const ssize_t n = ReadRetrying(sys, filled.fds[0], buf, sizeof buf);
    EXPECT_EQ(n, c.got) << c.name;
    if (n < 0) {
      EXPECT_EQ(errno, c.err) << c.name;
    } else {
      EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "bytes") << c.name;
    }
    EXPECT_EQ(sys.count(Call::kRead), c.calls) << c.name;
  }
}

TEST(PreadRetrying, AnInterruptedReadIsMadeAgainAtTheSameOffset) {
  struct Case {
    const char* name;
    int err;  // of the first call
    ssize_t got;
    int calls;
  } cases[] = {
      {"interrupted", EINTR, 3, 2},
      {"failed", EIO, -1, 1},
  };
  const TempFolder folder;
  const std::string name = folder.File("file");
  const int made = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(made, 0);
  ASSERT_EQ(::write(made, "offset", 6), 6);
  for (const Case& c : cases) {
    FaultSys sys;
    sys.FailAt(Call::kPread, 1, c.err);
    char buf[16] = {};
    // Offset 3 in "offset" leaves "set", so 3 bytes come back though the buffer has room for 16. A
    // pread neither uses nor moves the file position, which stands at 6 after the write, so the
    // rows can share this handle.
    const ssize_t n = PreadRetrying(sys, made, buf, sizeof buf, 3);
    EXPECT_EQ(n, c.got) << c.name;
    if (n < 0) {
      EXPECT_EQ(errno, c.err) << c.name;
    } else {
      EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "set") << c.name;
    }
    EXPECT_EQ(sys.count(Call::kPread), c.calls) << c.name;
  }
  close(made);
}

TEST(Dup2Retrying, AnInterruptedOrBusyCopyIsMadeAgainAndNothingElse) {
  struct Case {
    const char* name;
    int err;  // of the first call
    bool copied;
    int calls;
  } cases[] = {
      {"interrupted", EINTR, true, 2},
      {"busy", EBUSY, true, 2},
      {"no such handle", EBADF, false, 1},
  };
  for (const Case& c : cases) {
    FilledPipe filled("copied");
    const int to = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(to, 0);
    FaultSys sys;
    sys.FailAt(Call::kDup2, 1, c.err);
    // A successful dup2 closes what the target referred to and returns the target's own number, so
    // a single close of it is enough whether or not the copy was made.
    EXPECT_EQ(Dup2Retrying(sys, filled.fds[0], to) == to, c.copied) << c.name;
    EXPECT_EQ(sys.count(Call::kDup2), c.calls) << c.name;
    // The copy reads the pipe; the handle left alone still reads /dev/null.
    EXPECT_EQ(Drain(to), c.copied ? "copied" : "") << c.name;
    close(to);
  }
}

TEST(WaitPidRetrying, AnInterruptedWaitIsMadeAgainUntilTheChildIsReaped) {
  struct Case {
    const char* name;
    int err;  // of the first call
    bool reaped;
    int calls;
  } cases[] = {
      {"interrupted", EINTR, true, 2},
      {"no such child", ECHILD, false, 1},
  };
  for (const Case& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Ends the child without running the parent's exit handlers or flushing its copied buffers.
    // The status 7 is looked for below, to show that this child's end was collected.
    if (child == 0) _exit(7);
    FaultSys sys;
    sys.FailAt(Call::kWaitPid, 1, c.err);
    int status = 0;
    EXPECT_EQ(WaitPidRetrying(sys, child, &status, 0) == child, c.reaped) << c.name;
    EXPECT_EQ(sys.count(Call::kWaitPid), c.calls) << c.name;
    if (c.reaped) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.name;
    } else {
      // The planted ECHILD stopped the helper before the real child was reaped, so the test reaps
      // it here and leaves no zombie.
      ASSERT_EQ(::waitpid(child, &status, 0), child) << c.name;
    }
  }
}

}  // namespace
}  // namespace yg
