/*
 * Checks the order of work when SIGTERM ends a process that has taken over a terminal. A child on
 * a pseudo-terminal paints, arms the guard for a temporary, stops its own output and raises the
 * signal. The parent watches the temporary and the child's output, restarts that output through a
 * second descriptor, and then checks the child's status and the terminal's modes.
 */
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "files/temporary_guard.h"
#include "screen/escape_sequences.h"
#include "support/pty_child.h"
#include "support/temp_folder.h"
#include "terminal/terminal.h"

namespace yg {
namespace {

using std::chrono::milliseconds;

// Looks before it checks the clock, so a file already gone gives true even with a timeout of zero.
bool GoneWithin(const std::string& path, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (::access(path.c_str(), F_OK) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// The real steps of an end signal on a real terminal, whose output is stopped
// (^S, or a connection that stalls) when the signal comes: giving the terminal
// back waits, and the temporary has gone before it.
TEST(TerminalSignals, TheTemporaryIsGoneBeforeTheTerminalIsGivenBack) {
  testing::TempFolder folder;
  const std::string temp = folder / ".temp";
  testing::WriteBytes(temp, "part");
  testing::PtyChild child([&temp] {
    Terminal terminal = Terminal::OpenControlling();
    if (!terminal.present()) return 2;
    Screen screen;
    screen.OpenScreen(1, 1, false, terminal.shows());
    terminal.TakeOver();
    screen.ClearScreen();
    screen.PrintText("painted");
    terminal.Flush(screen);
    {
      EndSignalsHeld held;
      ArmTemporaryGuard(AT_FDCWD, temp.c_str());
    }
    // The stop comes after the flush, so that "painted" still reaches the parent; a later write to
    // the terminal has to wait.
    if (::tcflow(STDOUT_FILENO, TCOOFF) != 0) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil("painted")) << child.output();
  const std::string giveBack =
      std::string(esc::kWholeScreenScrolls) + std::string(esc::kAutowrapOn);
  EXPECT_TRUE(GoneWithin(temp, milliseconds(10000))) << folder.Listing();
  // The temporary was already gone above, so the sequence still being held back here shows which
  // came first.
  EXPECT_FALSE(child.ReadUntil(giveBack, milliseconds(200))) << "the terminal's output was stopped";

  // The stop belongs to the terminal and not to one descriptor, so TCOON through this one lets the
  // child go on. O_NOCTTY keeps the terminal from becoming the test's own controlling one.
  const int other = ::open(child.slaveName().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::tcflow(other, TCOON), 0);
  EXPECT_TRUE(child.ReadUntil(giveBack)) << child.output();
  const int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  termios modes{};
  ASSERT_EQ(::tcgetattr(other, &modes), 0);
  EXPECT_NE(modes.c_lflag & ICANON, 0u) << "the modes found at the start";
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
  ::close(other);
}

}  // namespace
}  // namespace yg
