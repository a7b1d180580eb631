// A terminal that cannot show the 80 by 24 screen gets the printed text as
// plain lines, with no escape sequence at all, and the setup dialog still works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

constexpr const char* kUtf8Banner =
    "Yulegram v4.1\u00B7 November 30 1992 \u00B7 ANSI Christmas Screens ";

struct Terminal {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
  int rows = 25;
  int cols = 80;
};

const std::vector<Terminal>& PlainTerminals() {
  static const std::vector<Terminal> terminals = {
      {"dumb", {{"TERM", "dumb"}}, {}}, {"empty TERM", {{"TERM", ""}}, {}},
      {"no TERM", {}, {"TERM"}},        {"60x20", {}, {}, 20, 60},
      {"80x23", {}, {}, 23, 80},        {"79x24", {}, {}, 24, 79},
  };
  return terminals;
}

RunOptions On(const Terminal& terminal, const testing::TempFolder& dir) {
  RunOptions options;
  options.workDir = dir.path();
  options.env = terminal.env;
  options.unsetEnv = terminal.unsetEnv;
  options.rows = terminal.rows;
  options.cols = terminal.cols;
  return options;
}

// The lines the terminal was sent: split at LF, the CRs before it dropped (the
// pty's output processing adds one); the bytes after the last LF come last.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = bytes.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

// The bytes the terminal was sent with the pty's added CRs taken out again.
std::string Sent(const RunningProgram& p) {
  std::string bytes = p.screen().received();
  for (std::size_t at; (at = bytes.find("\r\r\n")) != std::string::npos;) bytes.erase(at, 1);
  return bytes;
}

TEST(PlainTerminal, UsageComesAsPlainLines) {
  for (const Terminal& terminal : PlainTerminals()) {
    SCOPED_TRACE(terminal.name);
    testing::TempFolder dir;
    RunningProgram p(On(terminal, dir));
    ExitStatus status = p.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    const std::string& bytes = p.screen().received();
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
    std::vector<std::string> lines = LinesOf(bytes);
    ASSERT_EQ(lines.size(), 11u) << bytes;
    EXPECT_EQ(lines[0], kUtf8Banner);
    EXPECT_EQ(lines[1].size(), 27u);
    EXPECT_EQ(lines[2], "For use with the Telegard Bulletin Board System");
    EXPECT_EQ(lines[5], "Syntax: Yulegram <Function>");
    EXPECT_EQ(lines[9], "Setup - Sets up and configures Ringwell");
    EXPECT_EQ(lines[10], "");
    ExpectModesAsFound(p);
  }
}

TEST(PlainTerminal, LongLinesOfTheInstallRunAreNotCutOff) {
  // The folder does not exist: the copy's report is part of the test too.
  testing::TempFolder dir;
  const std::string folder = "a/folder/with/a/rather/long/name/for/the/greetings/";
  dir.Write("YULCFG.DAT", folder + "\r\nlogon.ans\r\n");
  RunOptions options = On(PlainTerminals()[3], dir);
  options.args = {"ansi"};
  options.fakeTime = "@1992-12-01 12:00:00";
  options.unsetEnv = {"COMSPEC"};
  RunningProgram p(options);
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  const std::string bytes = Sent(p);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
  // Broken where the 80-column screen breaks it, and all there.
  EXPECT_NE(bytes.find("\r\nCopying Screen from (" + folder + ") to (\r\nlogon.ans) \r\n"),
            std::string::npos)
      << bytes;
}

// The end-of-run prompt after a failure waits for a key as on the drawn screen.
TEST(PlainTerminal, FailureReportAndKeyPrompt) {
  testing::TempFolder dir;
  RunOptions options = On(PlainTerminals()[0], dir);
  options.args = {"ansi"};
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitForText("Hit any key to return to system")) << p.screen().Dump();
  ASSERT_TRUE(p.WaitUntilReading());
  p.Type("x");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  const std::string bytes = Sent(p);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Reading Configuration File .\r\nFile not found in module RERE"),
            std::string::npos)
      << bytes;
  ExpectModesAsFound(p);
}

// Ctrl-C in an entry prints the entry from the cursor on as ordinary text: an
// entry wider than the row, from its start, comes right where the steps back
// left the column, with no line end before it.
TEST(PlainTerminal, AWideEntryPrintedAtBreakFollowsItsStepsBack) {
  testing::TempFolder dir;
  RunOptions options = On(PlainTerminals()[0], dir);
  options.args = {"setup"};
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitForText("Path to ANSI Files")) << p.screen().Dump();
  ASSERT_TRUE(p.WaitUntilReading());
  const std::string entry(90, 'a');
  p.Type(entry);
  ASSERT_TRUE(p.WaitUntilReading());
  p.Type("\x0b\x03");  // Ctrl-K to the entry's start, then Ctrl-C
  ASSERT_TRUE(p.WaitForText("Hit any key to return to system")) << p.screen().Dump();
  ASSERT_TRUE(p.WaitUntilReading());
  p.Type("x");
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  EXPECT_NE(Sent(p).find(entry + std::string(90, '\b') + entry + "*Break*\r\n"), std::string::npos)
      << Sent(p);
  EXPECT_FALSE(dir.Exists("YULCFG.DAT"));
}

// Typed characters are echoed, Backspace erases with a step back, and the
// answers are stored as on the drawn screen. An Emacs shell buffer sends each
// line whole, ended by LF.
TEST(PlainTerminal, SetupDialogEditsAndStoresTheAnswers) {
  struct Case {
    int terminal;
    const char* enter;
  };
  for (const Case& c : {Case{0, "\n"}, Case{3, "\r"}}) {
    const Terminal& terminal = PlainTerminals()[static_cast<std::size_t>(c.terminal)];
    SCOPED_TRACE(terminal.name);
    testing::TempFolder dir;
    RunOptions options = On(terminal, dir);
    options.args = {"setup"};
    RunningProgram p(options);
    ASSERT_TRUE(p.WaitForText("Path to ANSI Files")) << p.screen().Dump();
    ASSERT_TRUE(p.WaitUntilReading());
    p.Type("C:\\Anzz");
    ASSERT_TRUE(p.WaitUntilReading());
    p.Type("\x7f");
    ASSERT_TRUE(p.WaitUntilReading());
    p.Type("\x7fsxi\x1b[D\x1b[D\x1b[3~\x1b[F\\" + std::string(c.enter));
    ASSERT_TRUE(p.WaitForText("Output Ansi File")) << p.screen().Dump();
    ASSERT_TRUE(p.WaitUntilReading());
    p.Type("logon.ans" + std::string(c.enter));
    ASSERT_TRUE(p.WaitForText("Is this all correct? [Y/n]:")) << p.screen().Dump();
    ASSERT_TRUE(p.WaitUntilReading());
    p.Type("y");
    ExitStatus status = p.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    EXPECT_EQ(dir.Read("YULCFG.DAT"), "C:\\Ansi\\\r\nlogon.ans\r\n");

    const std::string& bytes = p.screen().received();
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("C:\\Anzz\b \b"), std::string::npos) << "Backspace erases: " << bytes;
    const VirtualTerminal& s = p.screen();
    const std::vector<int> rows = s.RowsStartingWith("Path to ANSI Files");
    ASSERT_EQ(rows.size(), 1u) << s.Dump();
    const int row = rows[0];
    EXPECT_EQ(s.RowText(row + 1), "") << "the bar is blanks\n" << s.Dump();
    EXPECT_EQ(s.RowText(row + 2), "C:\\Ansi\\") << s.Dump();
    EXPECT_EQ(s.RowText(row + 6), "logon.ans") << s.Dump();
    EXPECT_EQ(s.RowText(row + 8), "Is this all correct? [Y/n]: Y") << s.Dump();
    ExpectModesAsFound(p);
  }
}

}  // namespace
}  // namespace yg::e2e
