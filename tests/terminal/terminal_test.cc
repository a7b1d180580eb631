#include "terminal/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "screen/escape_sequences.h"
#include "support/behind_pipe.h"
#include "support/fault_sys.h"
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

TEST(TerminalTest, TheCursorFollowsWhatACommandPrinted) {
  struct Case {
    const char* what;
    std::string bytes;
    GlyphForm form;
    bool lineFeedReturns;
    int row, col;          // from
    int wantRow, wantCol;  // to
  } cases[] = {
      {"a report line", "1 file copied\r\n", GlyphForm::kUtf8, false, 8, 1, 9, 1},
      {"nothing", "", GlyphForm::kUtf8, false, 8, 5, 8, 5},
      {"a line of the width", std::string(80, 'x') + "\r\n", GlyphForm::kUtf8, false, 8, 1, 9, 1},
      {"one glyph more", std::string(81, 'x') + "\r\n", GlyphForm::kUtf8, false, 8, 1, 10, 1},
      {"wrapped from mid-row", std::string(10, 'x'), GlyphForm::kUtf8, false, 8, 75, 9, 5},
      {"at the bottom", "x\r\ny\r\n", GlyphForm::kUtf8, false, 24, 1, 25, 1},
      {"past the bottom", "x\r\ny\r\nz\r\n", GlyphForm::kUtf8, false, 24, 1, 25, 1},
      {"UTF-8 glyphs", "\xe2\x96\x91\xc3\xa9x", GlyphForm::kUtf8, false, 3, 1, 3, 4},
      {"code page 437 bytes", "\xb0\x82x", GlyphForm::kCp437, false, 3, 1, 3, 4},
      {"ASCII stand-ins", "+-|x", GlyphForm::kAscii, false, 3, 1, 3, 5},
      {"a lone LF", "ab\n", GlyphForm::kUtf8, false, 3, 1, 4, 3},
      {"a lone LF that returns", "ab\n", GlyphForm::kUtf8, true, 3, 1, 4, 1},
      {"backspace and tab", "abc\b\tz", GlyphForm::kUtf8, false, 3, 1, 3, 10},
      // A tab goes to the next of columns 9, 17, 25 ... and stops at the last.
      {"a tab at column 8", "\t", GlyphForm::kUtf8, false, 3, 8, 3, 9},
      {"a tab at column 9", "\t", GlyphForm::kUtf8, false, 3, 9, 3, 17},
      {"a tab near the row's end", "\t", GlyphForm::kUtf8, false, 3, 75, 3, 80},
      {"a CR cancels the wrap", std::string(80, 'x') + "\ry", GlyphForm::kUtf8, false, 3, 1, 3, 2},
  };
  for (const Case& c : cases) {
    int row = c.row;
    int col = c.col;
    CursorAfter(c.bytes, c.form, c.lineFeedReturns, 25, 80, row, col);
    EXPECT_EQ(row, c.wantRow) << c.what;
    EXPECT_EQ(col, c.wantCol) << c.what;
  }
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
    screen.OpenScreen(1, 1, !terminal.stdoutIsConsole(), terminal.shows());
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

// After a command whose output the program knows (the built-in copy's
// report), the next output goes where the terminal's cursor went: below the
// report line, and after a lone line feed in the column it reached when the
// saved modes do not turn LF into CR LF. The child prints where the model's
// cursor is once the terminal is back.
TEST(TerminalOnAPty, TheNextOutputGoesWhereTheCommandLeftTheCursor) {
  struct Case {
    const char* what;
    const char* printed;
    tcflag_t outputModes;  // OPOST and ONLCR as the user had them
    const char* at;
  } cases[] = {
      {"the copy's report", "1 file copied\r\n", OPOST | ONLCR, "at 10,1."},
      {"a line feed that the tty returns", "ab\n", OPOST | ONLCR, "at 10,1."},
      {"a line feed with output processing off", "ab\n", 0, "at 10,3."},
      {"a line feed without ONLCR", "ab\n", OPOST, "at 10,3."},
      // stty -opost keeps the ONLCR flag, which then does nothing.
      {"a line feed under stty -opost", "ab\n", ONLCR, "at 10,3."},
  };
  for (const Case& c : cases) {
    testing::PtyChild child([&c] {
      termios modes{};
      if (tcgetattr(STDIN_FILENO, &modes) != 0) return 2;
      modes.c_oflag = (modes.c_oflag & ~static_cast<tcflag_t>(OPOST | ONLCR)) | c.outputModes;
      if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) return 2;
      Terminal terminal = Terminal::OpenControlling();
      if (!terminal.present() || !terminal.stdoutIsConsole()) return 2;
      Screen screen;
      screen.OpenScreen(1, 1, false, terminal.shows());
      terminal.TakeOver();
      screen.ClearScreen();
      screen.LocateCursor(9, 1);
      terminal.Flush(screen);
      terminal.Release(screen);
      const std::string printed = c.printed;
      if (write(STDOUT_FILENO, printed.data(), printed.size()) < 0) return 3;
      terminal.Reclaim(screen, &printed);
      const std::string at =
          "at " + std::to_string(screen.row()) + "," + std::to_string(screen.col()) + ".";
      terminal.Restore(screen);
      return write(STDOUT_FILENO, at.data(), at.size()) < 0 ? 3 : 0;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Wait(), 0) << c.what;
    const std::string& out = child.output();
    EXPECT_EQ(out.substr(std::min(out.size(), out.rfind("at "))), c.at) << c.what;
  }
}

// The terminal's calls fail as a real terminal's do: a signal interrupts a
// write or a wait, a write takes part of its bytes, and once the terminal has
// hung up its writes and its modes fail with EIO.
using testing::Call;
using testing::FaultSys;

// A run on the pty that paints, hands the terminal to a command and back, and
// gives it back, with the terminal's calls going through sys.
int PaintAndGiveBack(Sys& sys) {
  Terminal terminal = Terminal::OpenControlling(sys);
  if (!terminal.present()) return 2;
  Screen screen;
  screen.OpenScreen(1, 1, false, terminal.shows());
  terminal.TakeOver();
  screen.ClearScreen();
  screen.SetColour(colour::kYellow, colour::kBlue);
  for (int row = 1; row <= 20; ++row) {
    screen.LocateCursor(row, 1);
    screen.PrintText("painted row after row, enough for many writes");
  }
  terminal.Flush(screen);
  terminal.Release(screen);
  const std::string printed = "1 file(s) copied\r\n";
  terminal.Reclaim(screen, &printed);
  screen.PrintText("after the command");
  terminal.Flush(screen);
  terminal.Restore(screen);
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  return now.sa_handler == SIG_DFL ? 0 : 5;  // the end signals given back too
}

TEST(TerminalFailures, InterruptedShortAndWouldBlockWritesStillSendEveryByte) {
  testing::PtyChild plain([] { return PaintAndGiveBack(RealSys()); });
  ASSERT_EQ(plain.Wait(), 0) << plain.output();
  testing::PtyChild faulty([] {
    FaultSys sys;
    for (int nth : {1, 3, 6}) sys.FailAt(Call::kWrite, nth, EINTR);
    sys.FailAt(Call::kWrite, 9, EAGAIN);
    for (int nth : {2, 4, 7, 8}) sys.ShortWriteAt(nth);
    return PaintAndGiveBack(sys);
  });
  ASSERT_EQ(faulty.Wait(), 0) << faulty.output();
  EXPECT_EQ(faulty.output(), plain.output());
  EXPECT_NE(plain.output().find("after the command"), std::string::npos) << plain.output();
}

// Once the terminal has hung up nothing reaches it: the run is not held up,
// and what it does at the end is still done.
TEST(TerminalFailures, AHungUpTerminalHoldsNothingUp) {
  for (const Call call : {Call::kWrite, Call::kTcSetAttr}) {
    testing::PtyChild child([call] {
      FaultSys sys;
      sys.FailFrom(call, 2, EIO);
      return PaintAndGiveBack(sys);
    });
    const int status = child.Wait(std::chrono::milliseconds(5000));
    EXPECT_EQ(status, 0) << static_cast<int>(call) << " " << child.output();
  }
}

// After a failed tcsetattr at the end the terminal still gets its bytes back.
TEST(TerminalFailures, AFailedResetOfTheModesStillGivesTheScreenBack) {
  testing::PtyChild child([] {
    FaultSys sys;
    sys.FailFrom(Call::kTcSetAttr, 2, EIO);  // all but the take-over's
    return PaintAndGiveBack(sys);
  });
  ASSERT_EQ(child.Wait(), 0) << child.output();
  const std::string& out = child.output();
  const std::size_t after = out.find("after the command");
  ASSERT_NE(after, std::string::npos) << out;
  EXPECT_NE(out.find(std::string(esc::kWholeScreenScrolls) + std::string(esc::kAutowrapOn), after),
            std::string::npos)
      << out.substr(after);
}

// The terminal answers the question of the cursor's place after a signal has
// interrupted the wait for the answer, and again its read.
TEST(TerminalFailures, AnInterruptedCursorQueryStillGetsItsAnswer) {
  testing::PtyChild child([] {
    FaultSys sys;
    sys.FailAt(Call::kPoll, 1, EINTR);
    sys.FailAt(Call::kRead, 1, EINTR);
    Terminal terminal = Terminal::OpenControlling(sys);
    if (!terminal.present()) return 2;
    Screen screen;
    screen.OpenScreen(1, 1, false, terminal.shows());
    terminal.TakeOver();
    screen.ClearScreen();
    terminal.Flush(screen);
    terminal.Release(screen);
    terminal.Reclaim(screen);  // what the command printed is not known
    const bool answered = screen.row() == 7 && screen.col() == 9;
    terminal.Restore(screen);
    return answered ? 0 : 3;
  });
  ASSERT_TRUE(child.ReadUntil(esc::kAskCursorPosition)) << child.output();
  child.Type("\x1b[7;9R");
  EXPECT_EQ(child.Wait(), 0) << child.output();
}

// The take-over's tcsetattr: one that a signal interrupts is made again, and a
// terminal whose modes cannot be set at all (EIO: it has hung up, or the run
// is no longer in its foreground) is not taken over. Nothing is sent to it
// then, and no end signal is taken over for it.
TEST(TerminalFailures, TheTakeOversModes) {
  struct Case {
    int err;
    bool takenOver;
  };
  for (const Case c : {Case{EINTR, true}, Case{EIO, false}}) {
    testing::PtyChild child([c] {
      FaultSys sys;
      sys.FailAt(Call::kTcSetAttr, 1, c.err);
      Terminal terminal = Terminal::OpenControlling(sys);
      if (!terminal.present()) return 2;
      Screen screen;
      screen.OpenScreen(1, 1, false, terminal.shows());
      terminal.TakeOver();
      termios modes{};
      if (tcgetattr(STDIN_FILENO, &modes) != 0) return 3;
      const bool programModes = (modes.c_lflag & (ICANON | ECHO)) == 0;
      struct sigaction now {};
      sigaction(SIGTERM, nullptr, &now);
      const bool signalsTaken = now.sa_handler != SIG_DFL;
      screen.ClearScreen();
      screen.PrintText("painted");
      terminal.Flush(screen);
      terminal.Restore(screen);
      if (programModes != c.takenOver) return 4;
      if (signalsTaken != c.takenOver) return 5;
      return 0;
    });
    EXPECT_EQ(child.Wait(), 0) << c.err << " " << child.output();
    EXPECT_EQ(child.output().find("painted") != std::string::npos, c.takenOver)
        << c.err << " " << child.output();
    if (!c.takenOver) {
      EXPECT_EQ(child.output(), "") << "nothing sent to the terminal";
    }
  }
}

// A terminal whose modes cannot be read is not taken over: its modes are
// never set, from the take-over to the end, so that it keeps its own, and
// nothing is painted on it.
TEST(TerminalFailures, ModesThatCannotBeReadAreNeverSet) {
  testing::PtyChild child([] {
    termios before{};
    if (tcgetattr(STDIN_FILENO, &before) != 0) return 2;
    FaultSys sys;
    sys.FailFrom(Call::kTcGetAttr, 1, EIO);
    if (const int run = PaintAndGiveBack(sys); run != 0) return run;
    if (sys.count(Call::kTcGetAttr) == 0) return 6;
    if (sys.count(Call::kTcSetAttr) != 0) return 7;
    termios after{};
    if (tcgetattr(STDIN_FILENO, &after) != 0) return 2;
    const bool same = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                      after.c_oflag == before.c_oflag && after.c_cc[VMIN] == before.c_cc[VMIN];
    return same ? 0 : 8;
  });
  EXPECT_EQ(child.Wait(), 0) << child.output();
  EXPECT_EQ(child.output(), "") << "nothing sent to the terminal";
}

// Standard output handed over non-blocking to a run without a terminal, its
// reader behind: what the run prints waits for room instead of being lost.
TEST(TerminalFailures, ANonBlockingStandardOutputLosesNothing) {
  const testing::BehindPipeRun run = testing::RunWithStandardOutputBehind(
      [] {
        Terminal none;
        Screen screen;
        screen.OpenScreen(1, 1, true);
        screen.PrintText("more than the pipe has room for");
        none.Flush(screen);
      },
      16);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.written, "more than the pipe has room for");
}

}  // namespace
}  // namespace yg
