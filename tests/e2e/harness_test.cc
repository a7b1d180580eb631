// The harness itself, driven with the shell instead of the program, so that a
// fault in a screen test can be told from a fault in the harness.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// PC codes swap the red and blue bits of the ANSI order, so 34 (ANSI 4, blue) reads as 1 and 41
// (ANSI 1, red) as 4, while black, green, magenta and light grey keep their number. The bright
// forms add 8: 91 is 8 + 4 = 12.
TEST(VirtualTerminalTest, ColoursReadAsPcCodes) {
  struct Case {
    const char* sgr;
    int fg, bg;
    bool blink;
  };
  const Case cases[] = {
      {"\x1b[30;40m", 0, 0, false},  {"\x1b[34;41m", 1, 4, false},   {"\x1b[36;43m", 3, 6, false},
      {"\x1b[37;44m", 7, 1, false},  {"\x1b[90;47m", 8, 7, false},   {"\x1b[94;46m", 9, 3, false},
      {"\x1b[91;42m", 12, 2, false}, {"\x1b[93;40;5m", 14, 0, true}, {"\x1b[97;45m", 15, 5, false},
      {"\x1b[m", -1, -1, false},
  };
  for (const Case& c : cases) {
    // A fresh terminal for each case, so no colour or blink is carried over from the case before.
    VirtualTerminal t(25, 80);
    t.Feed(std::string(c.sgr) + "X");
    // The + 1 skips the ESC byte, so a failure message prints as plain text and does not recolour
    // the terminal that shows it.
    EXPECT_EQ(t.ForegroundAt(1, 1), c.fg) << c.sgr + 1;
    EXPECT_EQ(t.BackgroundAt(1, 1), c.bg) << c.sgr + 1;
    EXPECT_EQ(t.BlinkAt(1, 1), c.blink) << c.sgr + 1;
    EXPECT_FALSE(t.OtherAttributesAt(1, 1));
  }
}

TEST(VirtualTerminalTest, TextCursorAndProps) {
  VirtualTerminal t(25, 80);
  // The cursor goes to row 3, column 5; a and b fill columns 5 and 6, the two-byte U+00B7 column 7
  // and the three-byte U+263A column 8, which leaves the cursor in column 9. Shape 4 is the steady
  // underline, hence no blinking below, and the last byte is the bell.
  t.Feed("\x1b[3;5Hab\xc2\xb7\xe2\x98\xba\x1b[?25l\x1b[4 q\a");
  EXPECT_EQ(t.RowText(3), "    ab·☺");
  EXPECT_EQ(t.TextAt(3, 1, 6), "    ab");
  EXPECT_EQ(t.CodepointAt(3, 7), U'\u00B7');
  EXPECT_EQ(t.CodepointAt(3, 8), U'\u263A');
  EXPECT_EQ(t.CodepointAt(1, 1), U' ');
  EXPECT_EQ(t.cursorRow(), 3);
  EXPECT_EQ(t.cursorCol(), 9);
  EXPECT_FALSE(t.cursorVisible());
  EXPECT_EQ(t.cursorShape(), TerminalCursorShape::kUnderline);
  EXPECT_FALSE(t.cursorBlinking());
  EXPECT_EQ(t.bells(), 1);
  EXPECT_TRUE(t.Contains("ab·☺"));
  EXPECT_FALSE(t.Contains("abc"));
  // Row 7 holds the text one column in, so it contains "ab" but does not begin with it and must be
  // left out of the result.
  t.Feed("\x1b[5Hab\x1b[7H ab\x1b[9Habc");
  EXPECT_EQ(t.RowsStartingWith("ab"), (std::vector{5, 9}));
  EXPECT_EQ(t.RowsStartingWith("    ab·"), std::vector{3});
  EXPECT_TRUE(t.RowsStartingWith("x").empty());
  EXPECT_FALSE(t.altScreen());
  EXPECT_EQ(t.title(), "");
  // The cursor settings fed above have already been counted, so the checks compare with this value
  // and not with zero.
  const int propertiesSet = t.propertiesSet();
  // Colour, cursor moves and saving or restoring the cursor are not properties and must leave the
  // count alone.
  t.Feed("\x1b[31mred\x1b[2;3H\x1b[s\x1b[u");
  EXPECT_EQ(t.propertiesSet(), propertiesSet);
  t.Feed("\x1b[?5h");  // reverse screen, which nothing else here reports
  EXPECT_EQ(t.propertiesSet(), propertiesSet + 1);
  t.Feed("\x1b]2;new title\a\x1b[?1049h");
  EXPECT_TRUE(t.altScreen());
  EXPECT_EQ(t.title(), "new title");
  t.Feed("\x1b[?1049l");
  EXPECT_FALSE(t.altScreen());
}

TEST(VirtualTerminalTest, ProbesFindModesWithoutChangingTheScreen) {
  VirtualTerminal t(25, 80);
  t.Feed("hello");
  EXPECT_TRUE(t.ProbeAutowrap());
  EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, 25}));
  // Autowrap goes off and row 25 is left outside the scroll region, so both probes must now give
  // another answer than on a new terminal.
  t.Feed("\x1b[?7l\x1b[1;24r");
  EXPECT_FALSE(t.ProbeAutowrap());
  EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, 24}));
  t.Feed("\x1b[5;10r");
  EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{5, 10}));
  // Margins given without numbers go back to the whole screen.
  t.Feed("\x1b[?7h\x1b[r");
  EXPECT_TRUE(t.ProbeAutowrap());
  EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, 25}));
  EXPECT_FALSE(t.ProbeCursorKeysApplication());
  t.Feed("\x1b[?1h");
  EXPECT_TRUE(t.ProbeCursorKeysApplication());
  t.Feed("\x1b[?1l");
  EXPECT_FALSE(t.ProbeCursorKeysApplication());
  // Had a probe written its glyph or its line feeds here instead of into the replayed copy, the
  // first row would no longer read just "hello".
  EXPECT_EQ(t.RowText(1), "hello");
  EXPECT_EQ(t.TakeAnswers(), "") << "the probe's answers stay with the probe";
}

TEST(VirtualTerminalTest, CursorUpAndDownStopAtTheMargins) {
  VirtualTerminal t(25, 80);
  // Setting the margins also homes the cursor, so each step here places the cursor after the
  // region is set. Row 25 is free below the margin, so only the margin can hold the cursor at 24.
  t.Feed("\x1b[1;24r\x1b[24;5H\x1b[B");
  EXPECT_EQ(t.cursorRow(), 24) << "held at the bottom margin";
  // The bottom margin stops only downward moves from inside the region: 25 - 3 = 22.
  t.Feed("\x1b[25;5H\x1b[3A");
  EXPECT_EQ(t.cursorRow(), 22) << "from below the region it moves in";
  // Nine rows up from row 6 would pass the top of the screen, but the margin at row 5 comes first.
  t.Feed("\x1b[5;10r\x1b[6;7H\x1b[9A");
  EXPECT_EQ(t.cursorRow(), 5) << "held at the top margin";
  EXPECT_EQ(t.cursorCol(), 7);
  t.Feed("\x1b[2;1H\x1b[9A");
  EXPECT_EQ(t.cursorRow(), 1) << "above the region the screen's top holds it";
  t.Feed("\x1b[r\x1b[20;1H\x1b[B");
  EXPECT_EQ(t.cursorRow(), 21);
}

TEST(VirtualTerminalTest, BlanksInTheBackgroundOrInTheDefaultColours) {
  for (BlankColour blanks : {BlankColour::kBackground, BlankColour::kDefault}) {
    // SGR 44 is ANSI blue, PC code 1; -1 stands for the terminal's default colour.
    const int expected = blanks == BlankColour::kBackground ? 1 : -1;
    VirtualTerminal t(25, 80, blanks);
    // Deleting at column 2 turns ABCD into ACD, and inserting there makes it "A CD". The last
    // erase clears columns 70 to 80 of the same row, so column 80 is blank through both the
    // deletion and the erase.
    t.Feed("\x1b[37;44m\x1b[2J\x1b[5;1HABCD\x1b[5;2H\x1b[P\x1b[@\x1b[5;70H\x1b[K");
    EXPECT_EQ(t.BackgroundAt(1, 1), expected) << "erased display";
    EXPECT_EQ(t.BackgroundAt(5, 2), expected) << "inserted";
    EXPECT_EQ(t.BackgroundAt(5, 80), expected) << "deleted at the row's end, or erased";
    EXPECT_EQ(t.RowText(5), "A CD");
    // A line feed on the last row scrolls the screen and leaves the cursor in column 1, where the
    // x below is written.
    t.Feed("\x1b[25;1H\n");
    EXPECT_EQ(t.BackgroundAt(25, 1), expected) << "scrolled in";
    // Blanking in the default colours has to put the pen back afterwards, or this x would lose its
    // white on blue.
    t.Feed("x");
    EXPECT_EQ(t.BackgroundAt(25, 1), 1) << "the pen is kept";
    EXPECT_EQ(t.ForegroundAt(25, 1), 7);
  }
}

TEST(VirtualTerminalTest, BlankedCellsNeverBlink) {
  for (BlankColour blanks : {BlankColour::kBackground, BlankColour::kDefault}) {
    VirtualTerminal t(25, 80, blanks);
    // ABCDEFGH becomes "A CDEFGH" after the deletion and insertion at column 2; erasing two
    // characters from column 5 then removes E and F and shifts nothing, which gives "A CD  GH".
    t.Feed("\x1b[37;44;5m\x1b[2J\x1b[5;1HABCDEFGH\x1b[5;2H\x1b[P\x1b[@\x1b[5;5H\x1b[2X");
    t.Feed("\x1b[5;70H\x1b[K");
    EXPECT_EQ(t.RowText(5), "A CD  GH");
    for (auto [col, what] :
         {std::pair{2, "inserted"}, {5, "erased characters"}, {80, "erased line"}}) {
      EXPECT_FALSE(t.BlinkAt(5, col)) << what;
    }
    EXPECT_FALSE(t.BlinkAt(1, 1)) << "erased display";
    // Shows that the pen did have blink set, without which the checks for no blink would prove
    // nothing.
    EXPECT_TRUE(t.BlinkAt(5, 1)) << "a glyph written blinks";
    t.Feed("\x1b[25;1H\n");
    EXPECT_FALSE(t.BlinkAt(25, 1)) << "scrolled in";
    t.Feed("x");
    EXPECT_TRUE(t.BlinkAt(25, 1)) << "the pen is kept";
    EXPECT_EQ(t.BackgroundAt(25, 1), 1);
  }
}

TEST(RunningProgramTest, AnswersCursorQueriesAndTakesKeys) {
  // The answer to the query is ESC [ 3 ; 5 R. The first read stops at the R and drops it, and the
  // expansion removes the ESC, so "[3;5" is printed inside brackets as "[[3;5]". Without -icanon
  // the read would wait for a line end that never comes.
  RunningProgram p(Bash(
      "stty -icanon -echo; printf '\\033[3;5H\\033[6n'; IFS= read -r -d R answer;"
      " printf '\\033[1;1H[%s]' \"${answer#?}\"; IFS= read -r -n 2 keys; printf '<%s>' \"$keys\""));
  ASSERT_TRUE(p.WaitForText("[[3;5]")) << p.screen().Dump();
  // The text is on the screen before the second read has begun, so the keys wait until the program
  // asks for them.
  ASSERT_TRUE(p.WaitUntilReading());
  p.Type("xy");
  ExitStatus status = p.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  EXPECT_EQ(p.screen().RowText(1), "[[3;5]<xy>");
}

TEST(RunningProgramTest, ReportsExitStatusAndModesLeftBehind) {
  RunningProgram p(Bash("stty -echo -icanon; exit 3"));
  ExitStatus status = p.WaitExit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 3);
  // The initial modes must be those from before stty ran, the final ones those the program left
  // when it ended.
  EXPECT_NE(p.initialModes().c_lflag & ECHO, 0u);
  EXPECT_NE(p.initialModes().c_lflag & ICANON, 0u);
  EXPECT_EQ(p.TerminalModes().c_lflag & (ECHO | ICANON), 0u);
}

TEST(RunningProgramTest, SignalEndsAWaitingProgram) {
  RunningProgram p(Bash("read line"));
  // Makes sure that bash is already waiting for input when the signal comes, not still starting.
  ASSERT_TRUE(p.WaitUntilReading());
  p.Signal(SIGTERM);
  ExitStatus status = p.WaitExit();
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGTERM);
}

TEST(RunningProgramTest, TimeoutKillsTheProgram) {
  RunningProgram p(Bash("sleep 100"));
  ExitStatus status = p.WaitExit(std::chrono::milliseconds(200));
  EXPECT_TRUE(status.timedOut);
  EXPECT_EQ(status.signal, SIGKILL);
}

TEST(RunningProgramTest, NoTerminalRedirectionAndWorkFolder) {
  testing::TempFolder dir;
  dir.Write("in.txt", "line\n");
  // The subshell keeps a failed open of /dev/tty from ending the main shell; the open fails when
  // there is no controlling terminal.
  RunOptions options = Bash(
      "if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo none; fi;"
      " read x; echo \"$x $PWD $EXTRA\"; echo oops >&2");
  options.noTerminal = true;
  options.stdinPath = dir.File("in.txt");
  options.workDir = dir.path();
  options.env = {{"EXTRA", "yes"}};
  RunningProgram p(options);
  EXPECT_TRUE(p.WaitExit().Ok());
  EXPECT_EQ(p.capturedStdout(), "none\nline " + dir.path() + " yes\n");
  EXPECT_EQ(p.capturedStderr(), "oops\n");
}

TEST(RunningProgramTest, StdoutToFileKeepsTheScreenOnTheTerminal) {
  testing::TempFolder dir;
  // Only standard output is redirected; /dev/tty still leads to the controlling terminal, so the
  // second echo reaches the screen.
  RunOptions options = Bash("echo to-file; echo to-screen >/dev/tty");
  options.stdoutPath = dir.File("out.txt");
  RunningProgram p(options);
  EXPECT_TRUE(p.WaitExit().Ok());
  EXPECT_EQ(dir.Read("out.txt"), "to-file\n");
  EXPECT_EQ(p.screen().RowText(1), "to-screen");
}

TEST(RunningProgramTest, FakeTimeSetsTheDate) {
  RunOptions options = Bash("date +%m-%d-%Y");
  options.fakeTime = "@1992-12-22 12:00:00";
  RunningProgram p(options);
  EXPECT_TRUE(p.WaitExit().Ok());
  EXPECT_EQ(p.screen().RowText(1), "12-22-1992");
}

TEST(RunningProgramTest, SizeAndResize) {
  // The read between the two stty calls holds the program still while the size changes, so each
  // call sees one known size.
  RunOptions options = Bash("stty size; read x; stty size");
  options.rows = 20;
  options.cols = 60;
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitForText("20 60")) << p.screen().Dump();
  ASSERT_TRUE(p.WaitUntilReading());
  p.Resize(30, 100);
  p.Type("\r");
  EXPECT_TRUE(p.WaitExit().Ok());
  EXPECT_EQ(p.screen().rows(), 30);
  EXPECT_TRUE(p.screen().Contains("30 100")) << p.screen().Dump();
}

}  // namespace
}  // namespace yg::e2e
