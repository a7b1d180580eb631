/*
 * Checks how a terminal's name leads to its abilities and its line drawing strings: from the
 * terminfo entry where there is one, else from a table of families, else to none at all. Tests
 * that need a real entry look it up first and skip when that fails.
 */
#include "terminal/terminfo.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

// The first flag is bce, the one that the ansi entry below lacks.
constexpr TerminalAbilities kAll{true, true, true, true};
constexpr TerminalAbilities kInsertDelete{false, false, true, true};

TEST(TerminfoTest, TerminfoDecidesWhereItHasTheEntry) {
  TerminalAbilities ansi;
  if (!AbilitiesFromTerminfo("ansi", ansi)) GTEST_SKIP() << "built without tinfo";
  // The ANSI entry inserts, deletes and erases characters but has no bce; the
  // family table knows nothing of it.
  EXPECT_EQ(ansi, (TerminalAbilities{false, true, true, true}));
  EXPECT_EQ(AbilitiesOfTerminal("ansi"), ansi);
  EXPECT_EQ(AbilitiesOfFamily("ansi"), TerminalAbilities{});
  EXPECT_EQ(AbilitiesOfTerminal("xterm"), kAll);
  EXPECT_EQ(AbilitiesOfTerminal("screen"), kInsertDelete);
  EXPECT_EQ(AbilitiesOfTerminal("vt100"), TerminalAbilities{});
}

TEST(TerminfoTest, TheTableStandsInForAMissingEntry) {
  TerminalAbilities unused;
  EXPECT_FALSE(AbilitiesFromTerminfo("foot-no-such-entry", unused));
  // No entry has this name, yet the table knows its family and grants everything; the next name
  // belongs to no family and gets nothing.
  EXPECT_EQ(AbilitiesOfTerminal("foot-no-such-entry"), kAll);
  EXPECT_EQ(AbilitiesOfTerminal("no-such-terminal"), TerminalAbilities{});
  EXPECT_EQ(AbilitiesOfTerminal(""), TerminalAbilities{});
  EXPECT_EQ(AbilitiesOfTerminal(nullptr), TerminalAbilities{});
}

TEST(TerminfoTest, TheLineDrawingSetComesFromTerminfo) {
  TerminalAbilities unused;
  LineDrawing xterm;
  if (!AbilitiesFromTerminfo("xterm", unused, &xterm)) GTEST_SKIP() << "built without tinfo";
  EXPECT_EQ(xterm.enter, "\x1b(0");
  EXPECT_EQ(xterm.leave, "\x1b(B");
  EXPECT_EQ(xterm.Shown('q'), 'q');
  LineDrawing vt100;
  AbilitiesOfTerminal("vt100", &vt100);
  // The vt100 loads the set into G1 once, with enable, and then shifts to it with SO (0x0e), while
  // xterm switches G0 itself each time.
  EXPECT_EQ(vt100.enable, "\x1b(B\x1b)0");
  EXPECT_EQ(vt100.enter, "\x0e");
  EXPECT_EQ(vt100.Shown('l'), 'l');
  // An entry without the set, and a name no entry has: none.
  for (const char* term : {"dumb", "foot-no-such-entry"}) {
    LineDrawing none;
    AbilitiesOfTerminal(term, &none);
    EXPECT_EQ(none.Shown('q'), 0) << term;
  }
}

}  // namespace
}  // namespace yg
