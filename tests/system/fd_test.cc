/*
 * Checks when a file descriptor gets closed as its ownership moves between Fd handles, is
 * replaced, reset or released. A FaultSys counts the closes made through it, while the kernel is
 * asked directly whether the number is still open.
 */
#include "system/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "support/fault_sys.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;

bool IsOpen(int fd) {
  // F_GETFD changes nothing and fails on a number that is not open.
  return ::fcntl(fd, F_GETFD) != -1;
}

int OpenNull(Sys& sys) {
  return sys.Open(AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC, 0);
}

TEST(Fd, ClosesOnceThroughItsOwnSys) {
  FaultSys sys;
  int fd = -1;
  {
    Fd first(sys, OpenNull(sys));
    fd = first.get();
    ASSERT_TRUE(IsOpen(fd));
    Fd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);
    // Starts empty, so the move into it has nothing to close.
    Fd third;
    third = std::move(second);
    EXPECT_EQ(sys.count(Call::kClose), 0) << "a move closes nothing";
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
  EXPECT_EQ(sys.count(Call::kClose), 1);
}

TEST(Fd, TakingAnotherClosesTheOneHeld) {
  FaultSys sys;
  Fd held(sys, OpenNull(sys));
  const int old = held.get();
  held = Fd(sys, OpenNull(sys));
  EXPECT_FALSE(IsOpen(old));
  EXPECT_TRUE(IsOpen(held.get()));
  held.Reset();
  EXPECT_FALSE(held.valid());
  // One close came from the assignment, the other from Reset.
  EXPECT_EQ(sys.count(Call::kClose), 2);
}

TEST(Fd, AReleasedHandleStaysOpen) {
  FaultSys sys;
  int fd = -1;
  {
    Fd held(sys, OpenNull(sys));
    fd = held.Release();
  }
  EXPECT_TRUE(IsOpen(fd));
  EXPECT_EQ(sys.count(Call::kClose), 0);
  ::close(fd);
}

}  // namespace
}  // namespace yg
