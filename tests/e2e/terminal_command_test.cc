// The terminal handed to a command and taken back: the command runs in the
// user's own modes and the program goes on where the command left the cursor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness/running_program.h"
#include "screen/escape_sequences.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// A board whose command interpreter is a script: unless told otherwise, it
// notes the tty modes it gets, writes a line and waits for one typed line.
class CommandBoard {
 public:
  explicit CommandBoard(
      std::string interpreter = "stty -a > modes.txt\nprintf 'command output\\n'\nread -r line\n") {
    mkdir(dir.File("ansi").c_str(), 0755);
    for (int n = 1; n <= 7; ++n) dir.Write("ansi/greet" + std::to_string(n) + ".ans", "screen");
    dir.Write("logon.ans", "old");
    dir.Write("YULCFG.DAT", "ansi/\r\nlogon.ans\r\n");
    dir.Write("interpreter.sh", "#!/bin/sh\n" + interpreter);
    chmod(dir.File("interpreter.sh").c_str(), 0755);
  }
  RunOptions Options() const {
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"ansi"};
    options.env = {{"COMSPEC", dir.File("interpreter.sh")}};
    options.fakeTime = "@1992-12-22 12:00:00";
    return options;
  }
  testing::TempFolder dir;
};

TEST(CommandHandOverTest, CommandGetsTheUsersTerminalAndTheProgramFollowsIt) {
  CommandBoard board;
  RunningProgram p(board.Options());
  ASSERT_TRUE(p.WaitForText("command output")) << p.screen().Dump();
  // While the command runs the terminal is as the user had it.
  const VirtualTerminal& t = p.screen();
  EXPECT_EQ(p.TerminalModes().c_lflag, p.initialModes().c_lflag);
  EXPECT_EQ(p.TerminalModes().c_iflag, p.initialModes().c_iflag);
  EXPECT_TRUE(t.ProbeAutowrap());
  EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, 25}));
  const std::vector<int> commandRows = t.RowsStartingWith("command output");
  ASSERT_EQ(commandRows.size(), 1u) << t.Dump();
  const int commandRow = commandRows[0];
  EXPECT_EQ(t.ForegroundAt(commandRow, 1), -1) << "in the terminal's own colours";
  p.Type("\r");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  EXPECT_EQ(t.RowsStartingWith("command output"), std::vector{commandRow}) << t.Dump();
  // The Enter typed into the command was echoed: one more row down.
  EXPECT_EQ(t.RowsStartingWith("Copy Complete"), std::vector{commandRow + 2}) << t.Dump();
  EXPECT_EQ(t.ForegroundAt(commandRow + 2, 1), 14);
  std::string modes = board.dir.Read("modes.txt");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_TRUE(t.cursorVisible());
  EXPECT_TRUE(t.ProbeAutowrap());
}

TEST(CommandHandOverTest, TerminalThatDoesNotAnswerCostsOnlyTheWait) {
  CommandBoard board;
  RunOptions options = board.Options();
  options.answerQueries = false;
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitForText("command output")) << p.screen().Dump();
  const std::vector<int> commandRows = p.screen().RowsStartingWith("command output");
  ASSERT_EQ(commandRows.size(), 1u) << p.screen().Dump();
  p.Type("\r");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  // Without an answer the program goes on from its own cursor, the row where the
  // command began.
  EXPECT_EQ(p.screen().RowsStartingWith("Copy Complete"), commandRows) << p.screen().Dump();
}

// A command that puts the cursor keys in application mode: the program sets
// normal mode again, or PuTTY's Ctrl-arrows and the arrows would change places.
TEST(CommandHandOverTest, CursorKeysAreInNormalModeAgainAfterTheCommand) {
  CommandBoard board("printf '\\033[?1hcommand output\\n'\n");
  RunningProgram p(board.Options());
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  ASSERT_NE(p.screen().received().find("\x1b[?1hcommand output"), std::string::npos);
  EXPECT_FALSE(p.screen().ProbeCursorKeysApplication());
}

// A command that leaves a scroll region of its own and the cursor on the
// window's last row: the program's next scrolls still move the whole window,
// also on 80 by 24, where the window is the whole terminal.
TEST(CommandHandOverTest, TheProgramScrollsRightAfterACommandsScrollRegion) {
  for (int rows : {25, 24}) {
    SCOPED_TRACE(rows);
    CommandBoard board("printf 'command output\\n\\033[5;10r\\033[24;1H'\n");
    RunOptions options = board.Options();
    options.rows = rows;
    RunningProgram p(options);
    ExitStatus status = p.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    const VirtualTerminal& t = p.screen();
    // "Copy Complete" and the empty line after it, printed from row 24, scroll
    // the window twice: everything above moves up two rows.
    EXPECT_EQ(t.RowsStartingWith("Copy Complete"), std::vector{22}) << t.Dump();
    EXPECT_EQ(t.RowsStartingWith("command output"), std::vector{7}) << t.Dump();
    EXPECT_EQ(t.RowsStartingWith("For use with the Telegard"), std::vector{1}) << t.Dump();
    EXPECT_EQ(t.RowText(23), "");
    EXPECT_EQ(t.RowText(24), "");
    ExpectTerminalGivenBack(p);
  }
}

// Ended from outside while the command has the terminal: the give-back is
// the command's business then, and no byte of the program's lands on its screen.
TEST(CommandHandOverTest, SigtermDuringTheCommandWritesNothingOverIt) {
  CommandBoard board;
  RunningProgram p(board.Options());
  ASSERT_TRUE(p.WaitForText("command output")) << p.screen().Dump();
  const std::size_t before = p.screen().received().size();
  p.Signal(SIGTERM);
  ExitStatus status = p.WaitExit();
  EXPECT_EQ(status.signal, SIGTERM) << status.Describe();
  const std::string after = p.screen().received().substr(before);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << ::testing::PrintToString(after);
  EXPECT_EQ(p.screen().RowsStartingWith("command output").size(), 1u) << p.screen().Dump();
}

// The built-in copy's report is written by the program itself, so it knows
// where the cursor went: it asks the terminal nothing, and a terminal that
// would answer late (or never) has nothing to leak to the shell after the run.
TEST(CommandHandOverTest, TheBuiltInCopyIsFollowedWithoutAskingTheTerminal) {
  for (const bool answers : {true, false}) {
    CommandBoard board;
    RunOptions options = board.Options();
    options.env = {};
    options.answerQueries = answers;
    RunningProgram p(options);
    ExitStatus status = p.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    const VirtualTerminal& t = p.screen();
    const std::vector<int> copied = t.RowsStartingWith("1 file copied");
    ASSERT_EQ(copied.size(), 1u) << t.Dump();
    EXPECT_EQ(t.RowsStartingWith("Copy Complete"), std::vector{copied[0] + 1}) << t.Dump();
    EXPECT_EQ(t.received().find(esc::kAskCursorPosition), std::string::npos)
        << "the cursor's place was asked for";
    EXPECT_EQ(board.dir.Read("logon.ans"), "screen");
  }
}

// The built-in copy's report, one row or wrapped over two in glyphs of several
// bytes each: the run's next lines come right below it, whether the tty turns
// a line feed into CR LF or not (stty -opost), and the run ends below them.
TEST(CommandHandOverTest, TheLinesAfterTheCopysReportComeBelowIt) {
  struct Case {
    const char* what;
    std::string folder;
    const char* report;  // how the report's first row starts
    int reportRows;
  } cases[] = {
      {"the copy's report", "ansi/", "1 file copied", 1},
      // "Cannot copy ", 50 glyphs, "/greet3.ans: No such file or directory"
      {"a refusal in glyphs over two rows", std::string(50, '\xb0') + "/", "Cannot copy \u2591", 2},
  };
  for (const Case& c : cases) {
    for (const bool processed : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (processed ? "" : ", stty -opost"));
      CommandBoard board;
      board.dir.Write("YULCFG.DAT", c.folder + "\r\nlogon.ans\r\n");
      RunOptions options = board.Options();
      options.env = {};
      options.unsetEnv = {"COMSPEC"};
      options.outputProcessing = processed;
      RunningProgram p(options);
      ExitStatus status = p.WaitExit();
      ASSERT_TRUE(status.Ok()) << status.Describe();
      const VirtualTerminal& t = p.screen();
      const std::vector<int> report = t.RowsStartingWith(c.report);
      ASSERT_EQ(report.size(), 1u) << t.Dump();
      const int below = report[0] + c.reportRows;
      EXPECT_EQ(t.RowsStartingWith("Copy Complete"), std::vector{below}) << t.Dump();
      EXPECT_EQ(t.RowText(below + 1), "") << t.Dump();
      EXPECT_EQ(t.cursorRow(), below + 2) << t.Dump();
      EXPECT_EQ(t.cursorCol(), 1) << t.Dump();
      ExpectTerminalGivenBack(p);
    }
  }
}

// A command named by COMSPEC prints what it likes: there the terminal is still asked.
TEST(CommandHandOverTest, ACommandOfComspecIsFollowedByAskingTheTerminal) {
  CommandBoard board;
  RunningProgram p(board.Options());
  ASSERT_TRUE(p.WaitForText("command output")) << p.screen().Dump();
  p.Type("\r");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  EXPECT_NE(p.screen().received().find(esc::kAskCursorPosition), std::string::npos);
}

}  // namespace
}  // namespace yg::e2e
