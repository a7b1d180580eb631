// The program looks the same on every kind of terminal, whether the painter
// lets the terminal erase, insert and delete (xterm) or writes every cell
// (GNU screen erases in its default colours; a VT100 has neither).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

struct Kind {
  const char* term;
  BlankColour blanks;
  // Sent in the edits below: ICH, DCH. Without bce a delete's blank at the
  // row's end costs a rewrite, and here more than the tail it saves.
  bool inserts, deletes;
};
const Kind kKinds[] = {
    {"xterm", BlankColour::kBackground, true, true},
    {"screen", BlankColour::kDefault, true, false},
    {"vt100", BlankColour::kDefault, false, false},
};

// Every cell's look and the cursor, for comparing two terminals.
std::vector<std::string> Looks(const VirtualTerminal& t) {
  std::vector<std::string> rows;
  for (int r = 1; r <= t.rows(); ++r) {
    std::string row = t.TextAt(r, 1, t.cols()) + "|";
    for (int c = 1; c <= t.cols(); ++c) {
      const CellLook look = t.LookAt(r, c);
      row += std::to_string(look.fg) + "/" + std::to_string(look.bg) + (look.blink ? "b " : " ");
    }
    rows.push_back(row);
  }
  rows.push_back("cursor " + std::to_string(t.cursorRow()) + "," + std::to_string(t.cursorCol()));
  return rows;
}

// Some ESC [ digits FINAL in the bytes.
bool HasCsi(const std::string& bytes, char final) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789", at + 2);
    if (end != std::string::npos && bytes[end] == final) return true;
  }
  return false;
}

std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

RunOptions On(const Kind& kind, const testing::TempFolder& dir) {
  RunOptions options;
  options.workDir = dir.path();
  options.env = {{"TERM", kind.term}};
  options.blanks = kind.blanks;
  return options;
}

TEST(TerminalEconomy, UsageScreenLooksTheSameOnEveryKindOfTerminal) {
  std::vector<std::string> first;
  for (const Kind& kind : kKinds) {
    testing::TempFolder dir;
    RunningProgram program(On(kind, dir));
    ExitStatus status = program.WaitExit();
    ASSERT_TRUE(status.Ok()) << status.Describe();
    const std::vector<std::string> looks = Looks(program.screen());
    EXPECT_EQ(program.screen().BackgroundAt(20, 40), 0) << kind.term << ": black set";
    // Each closing step once; the tty's CR before a LF is the only one.
    const std::string& sent = program.screen().received();
    EXPECT_EQ(sent.find("\r\r\n"), std::string::npos) << kind.term;
    EXPECT_EQ(sent.find("\x1b[?25h"), sent.rfind("\x1b[?25h")) << kind.term;
    EXPECT_EQ(sent.find("\x1b[?7h"), sent.rfind("\x1b[?7h")) << kind.term;
    if (first.empty()) {
      first = looks;
    } else {
      EXPECT_EQ(looks, first) << kind.term;
    }
  }
}

// Typing, inserting and deleting inside a line of the setup dialog.
TEST(TerminalEconomy, EditsInsideALineLookTheSameOnEveryKindOfTerminal) {
  std::vector<std::string> first;
  for (const Kind& kind : kKinds) {
    testing::TempFolder dir;
    RunOptions options = On(kind, dir);
    options.args = {"setup"};
    RunningProgram program(options);
    ASSERT_TRUE(program.WaitForText("Path to ANSI Files")) << program.screen().Dump();
    const std::string line = "C:\\BOARD\\ANSI\\GREETINGS\\OF\\THE\\SEASON";
    for (const std::string& keys :
         {line, std::string("\x1b[H"), Repeat("\x1b[C", 10), std::string("\x1b[2~XYZ"),
          std::string("\x1b[3~\x1b[3~\x1b[3~\x1b[3~"), std::string("\x1b[2~"), Repeat("\x1b[C", 5),
          std::string("\x7f\x7f"), std::string("\x1b[F!")}) {
      ASSERT_TRUE(program.WaitUntilReading()) << kind.term;
      program.Type(keys);
    }
    ASSERT_TRUE(program.WaitUntilReading());
    const std::string expected = "C:\\BOARD\\AXYZGREINGS\\OF\\THE\\SEASON!";
    ASSERT_TRUE(program.WaitFor([&](const VirtualTerminal& s) { return s.RowText(6) == expected; }))
        << kind.term << "\n"
        << program.screen().Dump();
    // The terminal did the moving where it could (terminfo: ich, dch).
    const std::string& sent = program.screen().received();
    EXPECT_EQ(HasCsi(sent, '@'), kind.inserts) << kind.term;
    EXPECT_EQ(HasCsi(sent, 'P'), kind.deletes) << kind.term;
    const std::vector<std::string> looks = Looks(program.screen());
    if (first.empty()) {
      first = looks;
    } else {
      EXPECT_EQ(looks, first) << kind.term;
    }
    program.Signal(SIGTERM);
    program.WaitExit();
  }
}

}  // namespace
}  // namespace yg::e2e
