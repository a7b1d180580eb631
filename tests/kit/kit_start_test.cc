#include "kit/kit_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kit/kit_output.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

// Whether fd is open on /dev/null.
bool IsDevNull(int fd) {
  struct stat null {};
  struct stat st {};
  return ::stat("/dev/null", &null) == 0 && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == null.st_rdev;
}

// A command started with a standard handle closed: the handle is /dev/null
// from the start on, and the files the command then opens take other numbers,
// so that none of them gets what the command writes on that handle.
TEST(KitStart, AClosedStandardHandleIsDevNullAndNoFileTakesItsNumber) {
  testing::TempFolder folder;
  folder.Write("board file", "bytes");
  for (int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(closed);
      StartKitCommand(RealSys());
      if (!IsDevNull(closed)) ::_exit(3);
      for (int opened = 0; opened < 2; ++opened) {
        const int fd = ::open(folder.File("board file").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) ::_exit(4);
        if (fd == closed) ::_exit(5);
        ::close(fd);
      }
      ::_exit(IsDevNull(closed) ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << closed;
    // 3: not /dev/null; 5: a file took its number.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "standard handle " << closed << " closed";
  }
}

// An open standard handle is left as it is.
TEST(KitStart, AnOpenStandardHandleIsLeftAlone) {
  testing::TempFolder folder;
  folder.Write("out", "");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(folder.File("out").c_str(), O_WRONLY);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(2);
    ::close(fd);
    StartKitCommand(RealSys());
    Print(RealSys(), "still here");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(folder.Read("out"), "still here");
}

}  // namespace
}  // namespace yg
