// The built-in copy's messages echo names from the configuration: on the
// terminal no byte of them may act on it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// A title change and the alternate screen, hidden in the folder of the screens.
const std::string kPayload = "\x1b]2;PWNED\a\x1b[?1049h/";

class PayloadBoard {
 public:
  PayloadBoard() {
    mkdir(dir.File("ansi").c_str(), 0755);
    dir.Write("logon.ans", "old logon\r\n");
    dir.Write("YULCFG.DAT", kPayload + "\r\nlogon.ans\r\n");
  }
  RunOptions Options() const {
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"ansi"};
    options.unsetEnv = {"COMSPEC"};
    options.fakeTime = "@1992-12-22 12:00:00";
    return options;
  }
  testing::TempFolder dir;
};

TEST(CopyMessage, ConfiguredBytesShowAsTheirGlyphsOnTheTerminal) {
  PayloadBoard board;
  RunningProgram program(board.Options());
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  const VirtualTerminal& s = program.screen();
  EXPECT_FALSE(s.altScreen());
  EXPECT_EQ(s.title(), "");
  const std::vector<int> rows = s.RowsStartingWith("Cannot copy ");
  ASSERT_EQ(rows.size(), 1u) << s.Dump();
  const int row = rows[0];
  // ESC shows as U+2190 and BEL as U+2022, as on the PC's screen.
  EXPECT_EQ(s.RowText(row),
            "Cannot copy \u2190]2;PWNED\u2022\u2190[?1049h/greet3.ans: No such file or directory");
  EXPECT_EQ(s.RowText(row + 1), "Copy Complete") << s.Dump();
  EXPECT_EQ(board.dir.Read("logon.ans"), "old logon\r\n");
}

TEST(CopyMessage, RedirectedOutputGetsTheBytesAsTheyAre) {
  PayloadBoard board;
  RunOptions options = board.Options();
  options.stdoutPath = board.dir.File("out.log");
  RunningProgram program(options);
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  const std::string out = board.dir.Read("out.log");
  EXPECT_NE(out.find("\r\nCannot copy " + kPayload + "greet3.ans: No such file or directory\r\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace yg::e2e
