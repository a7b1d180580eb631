// yulegram-preview on an 80x25 terminal, read as the operator reads it when it
// has ended: the verdict and every problem on the screen, below the picture,
// and no move of the picture's reaching the lines before or after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// The example board, the preview's scratch boards in a folder of the test's own.
class Board {
 public:
  Board() {
    std::filesystem::copy(std::string(YULEGRAM_SOURCE_DIR) + "/examples/board", dir.File("board"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directory(dir.File("tmp"));
  }
  std::string File(const std::string& name) const { return dir.File("board/" + name); }
  RunOptions Preview(const std::string& day) const {
    RunOptions options;
    options.binary = YULEGRAM_PREVIEW_BINARY;
    options.args = {day, dir.File("board")};
    Environment(options);
    return options;
  }
  // A shell that prints `earlier` lines and then runs the preview.
  RunOptions AfterLines(int earlier, const std::string& day) const {
    RunOptions options = Bash("for i in $(seq " + std::to_string(earlier) +
                              "); do echo \"earlier line $i\"; done; exec " +
                              YULEGRAM_PREVIEW_BINARY + " " + day + " " + dir.File("board"));
    Environment(options);
    return options;
  }
  testing::TempFolder dir;

 private:
  void Environment(RunOptions& options) const {
    options.env = {{"TMPDIR", dir.File("tmp")}, {"LC_ALL", "C.UTF-8"}};
    options.unsetEnv = {"COMSPEC"};
  }
};

// The row of the screen that reads `text` exactly; 0 when none does.
int RowOf(const VirtualTerminal& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.RowText(row) == text) return row;
  }
  return 0;
}

TEST(PreviewScreen, TheVerdictAndEveryProblemStayOnAnEightyByTwentyFiveTerminal) {
  Board board;
  for (const char* missing : {"greet1.ans", "greet2.ans", "greet5.ans", "greet7.ans"}) {
    std::filesystem::remove(board.File(std::string("ansi/") + missing));
  }
  RunningProgram program(board.Preview("1992-12-22"));
  const ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.exited && status.code == 1) << status.Describe();
  const VirtualTerminal& screen = program.screen();
  const std::vector<std::string> lines = {
      "On 1992-12-22 greet3.ans would be copied over logon.ans (the screen above).",
      "PROBLEM: ansi/greet1.ans is missing",
      "PROBLEM: ansi/greet2.ans is missing",
      "PROBLEM: ansi/greet5.ans is missing",
      "PROBLEM: ansi/greet7.ans is missing",
      "4 problem(s) found.",
  };
  int last = 0;
  for (const std::string& line : lines) {
    const int row = RowOf(screen, line);
    EXPECT_GT(row, last) << "'" << line << "' is not on the screen, below the lines before it\n"
                         << screen.Dump();
    last = row;
  }
  EXPECT_EQ(screen.cursorRow(), last + 1) << "the shell's prompt comes next";
  // The picture's last row, whole, right above the configuration.
  const std::vector<int> bottom = screen.RowsStartingWith("\u255A\u2550\u2550");
  ASSERT_EQ(bottom.size(), 1u) << screen.Dump();
  EXPECT_NE(screen.RowText(bottom[0]).find("Christmas 1992"), std::string::npos);
  EXPECT_EQ(screen.RowText(bottom[0] + 1).rfind("Greeting screens: 'ansi/'", 0), 0u)
      << screen.Dump();
}

TEST(PreviewScreen, AGreetingsMovesReachNeitherTheLinesBeforeNorThoseAfter) {
  Board board;
  // Up and home as far as the terminal lets it, then down, and home at its end.
  testing::WriteBytes(board.File("ansi/greet3.ans"),
                      "one\r\ntwo\r\n\x1b[99A\x1b[1;1HHOME\x1b[4;3Hdown\x1b[s\x1b[H\x1b[99D");
  constexpr int kEarlier = 2;
  RunningProgram program(board.AfterLines(kEarlier, "1992-12-22"));
  const ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  const VirtualTerminal& screen = program.screen();
  const std::vector<std::string> rows = {"earlier line 1", "earlier line 2", "HOME", "two", "",
                                         "  down"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(screen.RowText(static_cast<int>(i) + 1), rows[i]) << screen.Dump();
  }
  EXPECT_EQ(screen.RowText(static_cast<int>(rows.size()) + 1).rfind("Greeting screens: 'ansi/'", 0),
            0u)
      << screen.Dump();
  const int verdict =
      RowOf(screen, "On 1992-12-22 greet3.ans would be copied over logon.ans (the screen above).");
  EXPECT_GT(verdict, static_cast<int>(rows.size())) << screen.Dump();
  EXPECT_EQ(screen.RowText(verdict + 1), "The configuration is sound.") << screen.Dump();
  EXPECT_EQ(screen.cursorRow(), verdict + 2);
  EXPECT_EQ(screen.cursorCol(), 1);
}

}  // namespace
}  // namespace yg::e2e
