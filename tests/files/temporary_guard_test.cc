/*
 * Arms the guard on a file in a forked child, raises an end signal there, and reads the outcome
 * from the wait status and the folder. The child is needed because signal handlers belong to the
 * whole process and the signal is meant to end it. Within it the order counts: the earlier
 * disposition is set first, then the guard is armed while EndSignalsHeld keeps the signals back.
 */
#include "files/temporary_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

int Marker = -1;  // where the handler found before arming leaves its trace
// Uses only write and _exit, which a signal handler may call. Exit 40 shows that this handler
// ended the child.
void NoteAndEnd(int sig) {
  // The last digit tells the four signals apart: SIGTERM, 15, leaves '5' and SIGHUP, 1, leaves
  // '1'.
  const char byte = static_cast<char>('0' + sig % 10);
  (void)::write(Marker, &byte, 1);
  ::_exit(40);
}

// In a child: the file is armed, the signal raised; returns the wait status.
int RaiseWhileArmed(const std::string& file, int sig, void (*before)(int)) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(sig, before);
    {
      // The inner scope ends before the raise, or the signal would stay pending and the child
      // would exit with 0.
      EndSignalsHeld held;
      ArmTemporaryGuard(AT_FDCWD, file.c_str());
    }
    ::raise(sig);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(TemporaryGuard, RemovesTheFileThenTakesTheSignalsCourse) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    TempFolder folder;
    WriteBytes(folder / ".temp", "part");
    const int status = RaiseWhileArmed(folder / ".temp", sig, SIG_DFL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(folder.Listing(), "") << sig;

    // A handler of the program's own still runs afterwards.
    WriteBytes(folder / ".temp", "part");
    // Opened before the fork, so that the child inherits both the descriptor and its number in
    // Marker.
    Marker = ::open((folder / "marker").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int handled = RaiseWhileArmed(folder / ".temp", sig, &NoteAndEnd);
    ::close(Marker);
    EXPECT_TRUE(WIFEXITED(handled) && WEXITSTATUS(handled) == 40) << sig;
    EXPECT_EQ(testing::ReadBytes(folder / "marker"), std::string(1, '0' + sig % 10));
    EXPECT_EQ(folder.Listing(), "marker ") << sig;
  }
}

TEST(TemporaryGuard, AnIgnoredSignalStaysIgnored) {
  TempFolder folder;
  WriteBytes(folder / ".temp", "part");
  const int status = RaiseWhileArmed(folder / ".temp", SIGHUP, SIG_IGN);  // as under nohup
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The run goes on after an ignored signal and still needs its temporary, so the guard must not
  // remove it.
  EXPECT_EQ(folder.Listing(), ".temp ");
}

TEST(TemporaryGuard, DisarmedItLeavesFilesAndHandlersAlone) {
  TempFolder folder;
  WriteBytes(folder / "kept", "whole");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    {
      EndSignalsHeld held;
      ArmTemporaryGuard(AT_FDCWD, (folder / "kept").c_str());
      DisarmTemporaryGuard();
    }
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    // Exit 3 means that disarming left a handler in place of the default.
    if (now.sa_handler != SIG_DFL) ::_exit(3);
    ::raise(SIGTERM);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(folder.Listing(), "kept ");
}

TEST(TemporaryGuard, HeldSignalsWaitForTheRelease) {
  TempFolder folder;
  WriteBytes(folder / ".temp", "part");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    {
      // The raised signal stays pending until held goes out of scope. By then the guard knows the
      // file, so it is removed and the child ends before its _exit(0).
      EndSignalsHeld held;
      ::raise(SIGTERM);  // held back: the file is not yet known to the guard
      ArmTemporaryGuard(AT_FDCWD, (folder / ".temp").c_str());
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(folder.Listing(), "");
}

}  // namespace
}  // namespace yg
