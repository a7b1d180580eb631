// A locale whose character set is neither UTF-8 nor code page 437 (LANG=C, as
// cron and many a server have it): a terminal of such an 8-bit set takes
// UTF-8's bytes 0x90, 0x9B and 0x9D as DCS, CSI and OSC. The screen is drawn
// in ASCII alone, its lines in the terminal's own line-drawing set where
// terminfo gives one, every other glyph as a stand-in; no byte over 0x7F is
// ever sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// A folder named with a double box corner and line, cent, yen, E acute and a
// double vertical (0x9B, 0x9D and 0x90 among them).
constexpr const char* kFolder = "ansi/\xc9\xcd\x9b\x9d\x90\xba/";

class BoxedBoard {
 public:
  BoxedBoard() {
    mkdir(dir.File("ansi").c_str(), 0755);
    dir.Write("logon.ans", "old logon\r\n");
    dir.Write("YULCFG.DAT", std::string(kFolder) + "\r\nlogon.ans\r\n");
  }
  RunOptions Options(const char* lang, const char* term = "xterm") const {
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"ansi"};
    options.unsetEnv = {"COMSPEC"};
    options.fakeTime = "@1992-12-22 12:00:00";
    options.env = {{"LANG", lang}, {"TERM", term}};
    return options;
  }
  testing::TempFolder dir;
};

std::string FirstByteOver7F(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) > 0x7F) {
      return "byte " + std::to_string(at) + " of " + std::to_string(bytes.size()) + ": " +
             bytes.substr(at >= 20 ? at - 20 : 0, 40);
    }
  }
  return "";
}

// The text of the row that starts with start, or "" when none does.
std::string RowStartingWith(const VirtualTerminal& s, const std::string& start) {
  const std::vector<int> rows = s.RowsStartingWith(start);
  return rows.empty() ? "" : s.RowText(rows[0]);
}

TEST(AsciiTerminal, TheScreenIsDrawnInAsciiAndTheTerminalsOwnLines) {
  for (const char* lang : {"C", "POSIX", "xx_YY.ISO-8859-1"}) {
    SCOPED_TRACE(lang);
    BoxedBoard board;
    RunningProgram program(board.Options(lang));
    const ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(FirstByteOver7F(s.received()), "");
    // The banner's middle dots as full stops.
    EXPECT_EQ(RowStartingWith(s, "Yulegram"),
              "Yulegram v4.1. November 30 1992 . ANSI Christmas Screens")
        << s.Dump();
    // The painted lines in xterm's line-drawing set (ESC ( 0), which draws the
    // double ones single; the letters and signs as ASCII.
    EXPECT_EQ(RowStartingWith(s, "Copying Screen"),
              "Copying Screen from (ansi/\u250C\u2500cYE\u2502/) to (logon.ans)")
        << s.Dump();
    EXPECT_NE(s.received().find("\x1b(0"), std::string::npos);
    // The built-in copy's report is a line of its own on the terminal: stand-ins.
    EXPECT_EQ(RowStartingWith(s, "Cannot copy "),
              "Cannot copy ansi/+-cYE|/greet3.ans: No such file or directory")
        << s.Dump();
    // The shell gets the terminal back out of the line-drawing set.
    const std::string& out = s.received();
    EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0"));
    ExpectTerminalGivenBack(program);
  }
}

// An entry without the set (here none at all, as a server may lack it), and a
// terminal of plain lines: the lines as '+', '-' and '|'.
TEST(AsciiTerminal, WithoutALineDrawingSetTheLinesAreStandIns) {
  for (const char* term : {"xterm-no-such-entry", "dumb"}) {
    SCOPED_TRACE(term);
    BoxedBoard board;
    RunningProgram program(board.Options("C", term));
    const ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(FirstByteOver7F(s.received()), "");
    EXPECT_EQ(s.received().find("\x1b(0"), std::string::npos);
    EXPECT_TRUE(s.Contains("Copying Screen from (ansi/+-cYE|/) to (logon.ans)")) << s.Dump();
    EXPECT_TRUE(s.Contains("Cannot copy ansi/+-cYE|/greet3.ans: No such file or directory"))
        << s.Dump();
  }
}

// In UTF-8 the same names keep their glyphs, and a file behind standard
// output gets the bytes as they are, whatever the locale.
TEST(AsciiTerminal, Utf8AndRedirectedOutputStayAsTheyWere) {
  BoxedBoard board;
  RunningProgram program(board.Options("C.UTF-8"));
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(RowStartingWith(program.screen(), "Copying Screen"),
            "Copying Screen from (ansi/\u2554\u2550\u00A2\u00A5\u00C9\u2551/) to (logon.ans)")
      << program.screen().Dump();
  RunOptions options = board.Options("C");
  options.stdoutPath = board.dir.File("out.log");
  RunningProgram redirected(options);
  EXPECT_TRUE(redirected.WaitExit().Ok());
  EXPECT_NE(board.dir.Read("out.log").find(std::string("Cannot copy ") + kFolder +
                                           "greet3.ans: No such file"),
            std::string::npos);
}

}  // namespace
}  // namespace yg::e2e
