// The program on a terminal: what the usage screen shows, and the terminal
// handed back as it was found, at a normal end and when ended from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>
#include <vector>

#include "harness/running_program.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

constexpr const char* kBannerRow1 = "Yulegram v4.1· November 30 1992 · ANSI Christmas Screens";
constexpr const char* kTelegardLine = "For use with the Telegard Bulletin Board System";

// The usage screen's rows 4 to 10, under the banner.
const std::vector<std::string> kUsageRows = {"",
                                             "",
                                             "Syntax: Yulegram <Function>",
                                             "",
                                             "Functions:",
                                             "Ansi - Selects and Copies ANSI Screen",
                                             "Setup - Sets up and configures Ringwell"};

struct Span {
  int row, first, last, fg;
};

TEST(UsageScreenTest, BannerAndUsageInTheirColours) {
  testing::TempFolder dir;
  RunOptions options;
  options.workDir = dir.path();
  RunningProgram p(options);
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  const VirtualTerminal& t = p.screen();
  EXPECT_EQ(t.RowText(1), kBannerRow1) << t.Dump();
  EXPECT_EQ(t.RowText(3), kTelegardLine);
  EXPECT_EQ(t.RowText(2).size(), 27u) << "the notice line";
  for (std::size_t i = 0; i < kUsageRows.size(); ++i) {
    EXPECT_EQ(t.RowText(static_cast<int>(i) + 4), kUsageRows[i]) << "row " << i + 4;
  }
  for (int r = 11; r <= 25; ++r) EXPECT_EQ(t.RowText(r), "") << "row " << r;

  const Span spans[] = {{1, 1, 13, 14}, {1, 14, 34, 4}, {1, 35, 57, 15},
                        {2, 1, 27, 11}, {3, 1, 47, 9},  {6, 1, 27, 7},
                        {8, 1, 10, 7},  {9, 1, 37, 7},  {10, 1, 39, 7}};
  for (const Span& s : spans) {
    for (int c = s.first; c <= s.last; ++c) {
      EXPECT_EQ(t.ForegroundAt(s.row, c), s.fg) << "row " << s.row << " col " << c;
      EXPECT_EQ(t.BackgroundAt(s.row, c), 0) << "row " << s.row << " col " << c;
      EXPECT_FALSE(t.BlinkAt(s.row, c));
    }
  }
  // The cleared screen is black, set explicitly rather than the terminal's default.
  for (int r : {1, 5, 11, 25}) {
    EXPECT_EQ(t.BackgroundAt(r, 80), 0) << "row " << r;
    EXPECT_EQ(t.ForegroundAt(r, 80), 7) << "row " << r;
  }
  // The cursor is left below the text, where the next prompt goes.
  EXPECT_EQ(t.cursorRow(), 11);
  EXPECT_EQ(t.cursorCol(), 1);
  ExpectTerminalGivenBack(p);
}

TEST(UsageScreenTest, OtherTerminalSizes) {
  struct Case {
    int rows, cols;
  };
  // 80x24 keeps the drawn screen: only row 25, the function-key line, is lost.
  for (const Case& size : {Case{24, 80}, Case{30, 100}}) {
    RunOptions options;
    options.rows = size.rows;
    options.cols = size.cols;
    RunningProgram p(options);
    ExitStatus status = p.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    const VirtualTerminal& t = p.screen();
    std::string row1 = kBannerRow1;
    // Clipped to the terminal's width: the row's first cols cells (ASCII up to 14).
    EXPECT_EQ(t.TextAt(1, 1, 13), row1.substr(0, 13)) << size.cols;
    EXPECT_EQ(t.RowText(3),
              std::string(kTelegardLine).substr(0, static_cast<std::size_t>(size.cols)));
    EXPECT_EQ(t.RowText(9), "Ansi - Selects and Copies ANSI Screen");
    EXPECT_EQ(t.ForegroundAt(1, 1), 14);
    if (size.cols > 80) {
      // Right of the grid nothing was painted.
      EXPECT_EQ(t.RowText(1), kBannerRow1);
      EXPECT_EQ(t.BackgroundAt(1, 81), -1);
      EXPECT_EQ(t.BackgroundAt(26, 1), -1);
    }
    EXPECT_EQ(t.cursorRow(), 11);
    ExpectTerminalGivenBack(p);
  }
}

// A tty that says its rows but 0 columns (stty cols 0): 80 columns are taken
// with the rows it says, so that 25 rows show the screen and 20 get plain lines.
TEST(UsageScreenTest, AWindowOfRowsButNoColumns) {
  for (const int rows : {25, 20}) {
    SCOPED_TRACE(rows);
    testing::TempFolder dir;
    RunOptions options = Bash(std::string("stty cols 0 && exec ") + YULEGRAM_BINARY);
    options.workDir = dir.path();
    options.rows = rows;
    RunningProgram p(options);
    ExitStatus status = p.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    const VirtualTerminal& t = p.screen();
    if (rows == 25) {
      EXPECT_EQ(t.RowText(1), kBannerRow1) << t.Dump();
      EXPECT_EQ(t.RowText(3), kTelegardLine);
      EXPECT_EQ(t.ForegroundAt(1, 1), 14);
      EXPECT_EQ(t.cursorRow(), 11);
    } else {
      EXPECT_TRUE(t.Contains("Syntax: Yulegram <Function>")) << t.Dump();
      EXPECT_EQ(t.received().find('\x1b'), std::string::npos) << "plain lines only";
    }
    ExpectModesAsFound(p);
  }
}

// Standard output elsewhere gets the plain text, each line ended by CR LF.
void ExpectPlainUsage(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "ends with CR LF";
  ASSERT_EQ(lines.size(), 10u) << bytes;
  EXPECT_EQ(lines[0], "Yulegram v4.1\xfa November 30 1992 \xfa ANSI Christmas Screens ");
  EXPECT_EQ(lines[1].size(), 27u);
  EXPECT_EQ(lines[2], kTelegardLine);
  for (std::size_t i = 0; i < kUsageRows.size(); ++i) EXPECT_EQ(lines[i + 3], kUsageRows[i]);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

TEST(RedirectedOutputTest, FileGetsThePlainTextAndTheScreenNone) {
  testing::TempFolder dir;
  RunOptions options;
  options.stdoutPath = dir.File("out.txt");
  RunningProgram p(options);
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  ExpectPlainUsage(dir.Read("out.txt"));
  // The screen was cleared and holds no text.
  EXPECT_EQ(p.screen().Dump(), std::string(25, '\n'));
  ExpectTerminalGivenBack(p);
}

TEST(RedirectedOutputTest, NoControllingTerminalAtAll) {
  testing::TempFolder dir;
  RunOptions options;
  options.noTerminal = true;
  options.stdinPath = "/dev/null";
  options.stdoutPath = dir.File("log");
  RunningProgram p(options);
  ExitStatus status = p.WaitExit();
  ASSERT_TRUE(status.Ok()) << status.Describe();
  ExpectPlainUsage(dir.Read("log"));
  EXPECT_EQ(p.capturedStderr(), "");
}

// The setup dialog typed on the terminal, standard output a pipe whose reader
// went away before the first byte: the writes fail, and the run goes on.
TEST(RedirectedOutputTest, AReaderOfStandardOutputThatGoesAwayDoesNotEndTheRun) {
  testing::TempFolder dir;
  // The FIFO's one reader is closed once standard output is open on it.
  RunOptions options = Bash(std::string("mkfifo gone; exec 4<>gone; exec 1>gone; exec 4<&-; ") +
                            "exec '" + YULEGRAM_BINARY + "' setup");
  options.workDir = dir.path();
  RunningProgram p(options);
  // The questions went to standard output; the entry's echo shows on the screen.
  ASSERT_TRUE(p.WaitUntilReading()) << p.screen().Dump();
  p.Type("C:\\Ansi\\\r");
  ASSERT_TRUE(p.WaitForText("C:\\Ansi\\")) << p.screen().Dump();
  ASSERT_TRUE(p.WaitUntilReading());
  p.Type("logon.ans\ry");
  ExitStatus status = p.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "C:\\Ansi\\\r\nlogon.ans\r\n");
  ExpectTerminalGivenBack(p);
}

TEST(RedirectedOutputTest, PipeCountsAsRedirected) {
  RunOptions options;
  options.noTerminal = true;
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitExit().Ok());
  ExpectPlainUsage(p.capturedStdout());
}

// A job started with & runs as without a terminal: not stopped for changing the
// terminal's modes (SIGTTOU), nothing sent to the terminal, the text to stdout.
TEST(BackgroundJobTest, LeavesTheTerminalAlone) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // in the log
  };
  const Case cases[] = {{{}, "Syntax: Yulegram <Function>\r\n"},
                        {{"ansi"}, "Reading Configuration File .\r\nFile not found in module RERE"},
                        {{"setup"}, "Path to ANSI Files"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "usage" : c.args[0]);
    testing::TempFolder dir;
    RunOptions options;
    options.workDir = dir.path();
    options.args = c.args;
    options.backgroundJob = true;
    options.stdinPath = "/dev/null";
    options.stdoutPath = dir.File("log");
    RunningProgram p(options);
    ExitStatus status = p.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    EXPECT_EQ(p.screen().received(), "");
    ExpectModesAsFound(p);
    std::string log = dir.Read("log");
    EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    if (c.args.empty()) ExpectPlainUsage(log);
  }
}

// A sanitizer build reports a crash itself, then exits or aborts by its options.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Started under nohup, SIGHUP ignored: a hang-up signal while the dialog waits
// for keys changes nothing, and the run goes on to its end.
TEST(EndedFromOutsideTest, AnIgnoredHangupStaysIgnored) {
  testing::TempFolder dir;
  RunOptions options = Bash(std::string("trap '' HUP; exec '") + YULEGRAM_BINARY + "' setup");
  options.workDir = dir.path();
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitForText("Path to ANSI Files")) << p.screen().Dump();
  ASSERT_TRUE(p.WaitUntilReading());
  p.Signal(SIGHUP);
  ASSERT_TRUE(p.WaitUntilReading()) << "still waiting for keys";
  EXPECT_EQ(p.TerminalModes().c_lflag & (ICANON | ECHO | ISIG), 0u) << "in the program's modes";
  p.Type("C:\\Ansi\\\rlogon.ans\ry");
  ExitStatus status = p.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  EXPECT_EQ(dir.Read("YULCFG.DAT"), "C:\\Ansi\\\r\nlogon.ans\r\n");
  ExpectTerminalGivenBack(p);
}

// The setup dialog waits for keys: a signal from outside then ends the run, as
// the signal does, and the terminal must still be given back.
TEST(EndedFromOutsideTest, TerminalGivenBackAfterEachSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
    testing::TempFolder dir;
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"setup"};
    RunningProgram p(options);
    ASSERT_TRUE(p.WaitUntilReading()) << p.screen().Dump();
    EXPECT_TRUE(p.screen().Contains("Setup")) << p.screen().Dump();
    EXPECT_EQ(p.TerminalModes().c_lflag & (ICANON | ECHO | ISIG), 0u) << "the program's modes";
    p.Signal(sig);
    ExitStatus status = p.WaitExit();
    bool crash = sig == SIGSEGV || sig == SIGABRT;
    if (kSanitized && crash) {
      EXPECT_FALSE(status.Ok() || status.timedOut) << status.Describe();
    } else {
      EXPECT_FALSE(status.exited) << status.Describe();
      EXPECT_EQ(status.signal, sig) << status.Describe();
    }
    SCOPED_TRACE(strsignal(sig));
    ExpectTerminalGivenBack(p);
  }
}

TEST(ResizeTest, ResizedTerminalIsPaintedAgainAtTheNextFlush) {
  testing::TempFolder dir;
  RunOptions options;
  options.workDir = dir.path();
  options.args = {"setup"};
  RunningProgram p(options);
  ASSERT_TRUE(p.WaitUntilReading()) << p.screen().Dump();
  const std::size_t before = p.screen().received().size();
  p.Resize(30, 100);
  p.Type("C");
  ASSERT_TRUE(p.WaitUntilReading());
  const VirtualTerminal& t = p.screen();
  EXPECT_NE(t.received().find("\x1b[2J", before), std::string::npos) << "cleared and repainted";
  EXPECT_EQ(t.RowText(1), "Yulegram v4.1· November 30 1992 ·  Setup");
  EXPECT_EQ(t.ForegroundAt(1, 1), 14);
  EXPECT_EQ(t.RowText(3), kTelegardLine);
  EXPECT_EQ(t.CodepointAt(6, 1), U'C') << t.Dump();
  p.Signal(SIGTERM);
  p.WaitExit();
  ExpectTerminalGivenBack(p);
}

// A resize of one side alone is painted at the new size too: a terminal that
// lost the cells beyond a narrower width, or the rows below a lower height,
// shows the whole screen again once it is back at 80 by 25.
TEST(ResizeTest, ResizingOneSideAloneIsPaintedAtTheNewSize) {
  struct Case {
    const char* what;
    int rows, cols;
  };
  for (const Case& c : {Case{"the width alone", 25, 30}, Case{"the height alone", 10, 80}}) {
    SCOPED_TRACE(c.what);
    testing::TempFolder dir;
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"setup"};
    RunningProgram p(options);
    ASSERT_TRUE(p.WaitUntilReading()) << p.screen().Dump();
    p.Resize(c.rows, c.cols);
    p.Type("C");
    ASSERT_TRUE(p.WaitUntilReading());
    p.Resize(25, 80);
    p.Type("D");
    ASSERT_TRUE(p.WaitUntilReading());
    const VirtualTerminal& t = p.screen();
    EXPECT_EQ(t.RowText(1), "Yulegram v4.1· November 30 1992 ·  Setup") << t.Dump();
    EXPECT_EQ(t.RowText(3), kTelegardLine);
    EXPECT_EQ(t.TextAt(6, 1, 2), "CD");
    // The cleared screen's black, set explicitly, reaches its last cell again.
    EXPECT_EQ(t.BackgroundAt(25, 80), 0);
    p.Signal(SIGTERM);
    p.WaitExit();
  }
}

}  // namespace
}  // namespace yg::e2e
