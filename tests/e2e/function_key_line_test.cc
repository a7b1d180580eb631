// The function-key line (Ctrl-T during an entry) on row 25 of the terminal,
// below the scrolling window, also once the window has scrolled.
#include <gtest/gtest.h>

#include <string>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

const std::string kLabels =
    "1       2       3       4       5       6       7       8       9       10";

TEST(FunctionKeyLine, StaysOnRowTwentyFiveAfterTheWindowHasScrolled) {
  testing::TempFolder dir;
  RunOptions options;
  options.workDir = dir.path();
  options.args = {"setup"};
  RunningProgram program(options);
  ASSERT_TRUE(program.WaitForText("Path to ANSI Files")) << program.screen().Dump();
  ASSERT_TRUE(program.WaitUntilReading());
  program.Type("\x14");  // Ctrl-T: on
  ASSERT_TRUE(program.WaitFor([](const VirtualTerminal& s) { return s.RowText(25) == kLabels; }))
      << program.screen().Dump();
  // Each answer a line further down, until the window scrolls and the entry
  // waits on its last row.
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(program.WaitUntilReading());
    program.Type("a,b\r");
  }
  ASSERT_TRUE(program.WaitUntilReading());
  ASSERT_EQ(program.screen().cursorRow(), 24) << program.screen().Dump();
  ASSERT_EQ(program.screen().RowText(25), kLabels) << program.screen().Dump();
  program.Type("\x14");  // off
  ASSERT_TRUE(program.WaitFor([](const VirtualTerminal& s) { return s.RowText(25).empty(); }))
      << program.screen().Dump();
  program.Type("\x14");  // on again
  ASSERT_TRUE(program.WaitFor([](const VirtualTerminal& s) { return s.RowText(25) == kLabels; }))
      << program.screen().Dump();
  EXPECT_NE(program.screen().RowText(24).substr(0, 3), "1  ") << "not over the entry's row";
  program.Type("\x03");  // Ctrl-C, then a key at the end-of-run prompt
  ASSERT_TRUE(program.WaitUntilReading());
  program.Type("x");
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  const VirtualTerminal& s = program.screen();
  EXPECT_EQ(s.RowText(25), "") << "the line is taken away at the end\n" << s.Dump();
}

}  // namespace
}  // namespace yg::e2e
