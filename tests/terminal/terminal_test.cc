#include "terminal/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/pty_child.h"

namespace yg {
namespace {

TEST(TerminalTest, CursorReportsFoundAmongTypedBytes) {
  struct Case {
    const char* input;
    bool found;
    int row, col;
    const char* rest;
  };
  const Case cases[] = {
      {"\x1b[12;34R", true, 12, 34, ""},
      {"ab\x1b[3;4Rcd", true, 3, 4, "abcd"},
      {"\x1b[A\x1b[5;61R", true, 5, 61, "\x1b[A"},
      {"\x1b[1;5A\x1b[25;80R\x1b", true, 25, 80, "\x1b[1;5A\x1b"},
      {"\x1b[1;2", false, 0, 0, "\x1b[1;2"},
      {"\x1b[;5R", false, 0, 0, "\x1b[;5R"},
      {"x", false, 0, 0, "x"},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    int row = 0;
    int col = 0;
    EXPECT_EQ(TakeCursorReport(input, row, col), c.found) << c.input + 1;
    EXPECT_EQ(input, c.rest);
    if (c.found) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(col, c.col);
    }
  }
}

TEST(TerminalTest, Cp437CodeSetNames) {
  for (const char* name : {"CP437", "cp437", "IBM437", "ibm437", "437"}) {
    EXPECT_TRUE(IsCp437CodeSet(name)) << name;
  }
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "CP850", "4370", ""}) {
    EXPECT_FALSE(IsCp437CodeSet(name)) << name;
  }
  EXPECT_FALSE(IsCp437CodeSet(nullptr));
}

TEST(TerminalTest, DumbTerminalNames) {
  for (const char* term : {"dumb", ""}) EXPECT_TRUE(IsDumbTerminal(term)) << term;
  EXPECT_TRUE(IsDumbTerminal(nullptr));
  for (const char* term : {"xterm", "linux", "dumb-emacs-ansi", "vt100"}) {
    EXPECT_FALSE(IsDumbTerminal(term)) << term;
  }
}

TEST(TerminalTest, WithoutATerminalTheModelStillRuns) {
  Terminal terminal;
  Screen screen;
  screen.OpenScreen(1, 1, false);
  terminal.TakeOver();
  screen.ClearScreen();
  screen.LocateCursor(5, 7);
  terminal.Flush(screen);
  terminal.Release(screen);
  EXPECT_TRUE(screen.cursorVisible());
  terminal.Reclaim(screen);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.col(), 7);
  terminal.Restore(screen);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_FALSE(terminal.present());
  EXPECT_EQ(terminal.inputFd(), -1);
  EXPECT_EQ(terminal.TakeUnreadInput(), "");
}

// A run ended from outside while a command has the terminal: the command's
// screen is its own then, and the program writes nothing over it, though it
// had painted before the command.
TEST(TerminalOnAPty, SigtermDuringACommandWritesNothingOverIt) {
  testing::PtyChild child([] {
    Terminal terminal = Terminal::OpenControlling();
    if (!terminal.present()) return 2;
    Screen screen;
    screen.OpenScreen(1, 1, !terminal.StdoutIsConsole(), terminal.shows());
    terminal.TakeOver();
    screen.ClearScreen();
    screen.SetColour(colour::kYellow, colour::kBlue);
    screen.PrintText("before the command");
    terminal.Flush(screen);
    terminal.Release(screen);
    const std::string_view command = "command output\n";
    if (write(STDOUT_FILENO, command.data(), command.size()) < 0) return 3;
    raise(SIGTERM);
    return 4;
  });
  ASSERT_TRUE(child.started());
  const int status = child.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << child.output();
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::string& out = child.output();
  ASSERT_NE(out.find("before the command"), std::string::npos) << out;
  const std::size_t command = out.find("command output");
  ASSERT_NE(command, std::string::npos) << out;
  EXPECT_EQ(out.substr(command), "command output\r\n");
}

}  // namespace
}  // namespace yg
