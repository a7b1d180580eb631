// The terminal handed to a command and taken back: the command runs in the
// user's own modes and the program goes on where the command left the cursor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "harness/running_program.h"
#include "screen/escape_sequences.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// A board whose command interpreter is a script: it notes the tty modes it
// gets, writes a line and waits for one typed line.
class CommandBoard {
 public:
  CommandBoard() {
    mkdir(dir.File("ansi").c_str(), 0755);
    for (int n = 1; n <= 7; ++n) dir.Write("ansi/greet" + std::to_string(n) + ".ans", "screen");
    dir.Write("logon.ans", "old");
    dir.Write("YULCFG.DAT", "ansi/\r\nlogon.ans\r\n");
    dir.Write("interpreter.sh",
              "#!/bin/sh\nstty -a > modes.txt\nprintf 'command output\\n'\nread -r line\n");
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

int RowOf(const VirtualTerminal& t, const std::string& text) {
  for (int r = 1; r <= t.rows(); ++r) {
    if (t.RowText(r).rfind(text, 0) == 0) return r;
  }
  return 0;
}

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
  EXPECT_EQ(t.ForegroundAt(RowOf(t, "command output"), 1), -1) << "in the terminal's own colours";
  p.Type("\r");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  int commandRow = RowOf(t, "command output");
  ASSERT_NE(commandRow, 0) << t.Dump();
  // The Enter typed into the command was echoed: one more row down.
  EXPECT_EQ(RowOf(t, "Copy Complete"), commandRow + 2) << t.Dump();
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
  int commandRow = RowOf(p.screen(), "command output");
  p.Type("\r");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  // Without an answer the program goes on from its own cursor, the row where the
  // command began.
  EXPECT_EQ(RowOf(p.screen(), "Copy Complete"), commandRow) << p.screen().Dump();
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
    const int copiedRow = RowOf(t, "1 file copied");
    ASSERT_NE(copiedRow, 0) << t.Dump();
    EXPECT_EQ(RowOf(t, "Copy Complete"), copiedRow + 1) << t.Dump();
    EXPECT_EQ(t.received().find(esc::kAskCursorPosition), std::string::npos)
        << "the cursor's place was asked for";
    EXPECT_EQ(board.dir.Read("logon.ans"), "screen");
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
