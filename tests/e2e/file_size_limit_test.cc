// Runs under a file-size limit of 0 (prlimit): every write to a file fails as
// on a full disk, and neither the program nor its copy may be killed for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// Runs the program through prlimit with a file-size limit of 0 and checks the message on the
// screen, the exit status, the files left behind and the terminal modes. The wrapper changes only
// the command line, so each test fills in its options first and wraps them last. The limit holds
// for the started process and its children, so the tests can still write their own files.
RunOptions UnderNoFileSize(RunOptions options) {
  // The insert must come before binary is replaced, since it passes the program's path on:
  // {"setup"} becomes --fsize=0:0 -- <program> setup.
  options.args.insert(options.args.begin(), {"--fsize=0:0", "--", options.binary});
  options.binary = "/usr/bin/prlimit";
  return options;
}

// Not recursive: a subfolder counts as one name. The set makes the directory's order irrelevant.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename());
  }
  return names;
}

TEST(FileSizeLimit, SetupReportsDiskFullAndGivesTheTerminalBack) {
  const std::string answers = "/srv/ansi/\r/srv/bbs/logon.ans\ry";
  for (bool typed : {true, false}) {
    testing::TempFolder dir;
    const std::string old = "old/\r\nold.ans\r\n";
    dir.Write("YULCFG.DAT", old);
    dir.Write("answers", answers);
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"setup"};
    // Only stdin is redirected; output still reaches the pty, so both rounds check the same
    // screen.
    if (!typed) options.stdinPath = dir.File("answers");
    RunningProgram program(UnderNoFileSize(options));
    if (typed) {
      ASSERT_TRUE(program.WaitForText("Path to ANSI Files")) << program.screen().Dump();
      ASSERT_TRUE(program.WaitUntilReading());
      program.Type(answers);
      ASSERT_TRUE(program.WaitForText("Hit any key")) << program.screen().Dump();
      ASSERT_TRUE(program.WaitUntilReading());
      program.Type("x");
    }
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << (typed ? "typed: " : "stdin: ") << status.Describe();
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowsStartingWith("Disk full in module RERE").size(), 1u) << s.Dump();
    // Truncating to zero length is allowed under the limit, so this would catch a file emptied
    // before the failed write.
    EXPECT_EQ(dir.Read("YULCFG.DAT"), old);
    // No partly written or temporary file may remain.
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"YULCFG.DAT", "answers"}));
    ExpectTerminalGivenBack(program);
  }
}

TEST(FileSizeLimit, TheInstallRunsCopyReportsItAndTheRunGoesOn) {
  testing::TempFolder dir;
  mkdir(dir.File("ansi").c_str(), 0755);
  // All seven sources exist, so the failure can only concern the destination.
  for (int n = 1; n <= 7; ++n) dir.Write("ansi/greet" + std::to_string(n) + ".ans", "new screen");
  dir.Write("logon.ans", "old logon\r\n");
  dir.Write("YULCFG.DAT", "ansi/\r\nlogon.ans\r\n");
  RunOptions options;
  options.workDir = dir.path();
  options.args = {"ansi"};
  options.unsetEnv = {"COMSPEC"};
  options.fakeTime = "@1992-12-22 12:00:00";
  RunningProgram program(UnderNoFileSize(options));
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  const VirtualTerminal& s = program.screen();
  // Exactly one such row, the ninth, with the closing message right below it.
  EXPECT_EQ(s.RowsStartingWith("Cannot copy to logon.ans: "), std::vector{9}) << s.Dump();
  EXPECT_EQ(s.RowText(10), "Copy Complete") << s.Dump();
  EXPECT_EQ(dir.Read("logon.ans"), "old logon\r\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"YULCFG.DAT", "ansi", "logon.ans"}));
  ExpectTerminalGivenBack(program);
}

}  // namespace
}  // namespace yg::e2e
