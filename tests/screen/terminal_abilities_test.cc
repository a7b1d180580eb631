#include "screen/terminal_abilities.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

constexpr TerminalAbilities kAll{true, true, true, true};
constexpr TerminalAbilities kInsertDelete{false, false, true, true};

TEST(TerminalAbilitiesTest, FamiliesByTheFirstPartOfTheName) {
  struct Case {
    const char* term;
    TerminalAbilities abilities;
  };
  const Case cases[] = {
      {"xterm-256color", kAll},
      {"xterm-kitty", kAll},  // kitty's own entry is often missing on a server
      {"alacritty", kAll},
      {"foot-extra", kAll},
      {"linux", kAll},
      {"rxvt", {true, false, true, false}},  // no DCH, no ECH
      {"rxvt-unicode-256color", kAll},       // the longer prefix decides
      {"screen-256color", kInsertDelete},    // erases in the default colours
      {"screen.xterm-256color", kInsertDelete},
      {"tmux-256color", kInsertDelete},
      {"vt220", {false, true, true, true}},
      {"vt100", {}},
      {"xtermish", {}},  // a prefix only counts up to a '-' or '.'
      {"dumb", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbilitiesOfFamily(c.term), c.abilities) << c.term;
  }
}

TEST(TerminalAbilitiesTest, TerminfoDecidesWhereItHasTheEntry) {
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

TEST(TerminalAbilitiesTest, TheTableStandsInForAMissingEntry) {
  TerminalAbilities unused;
  EXPECT_FALSE(AbilitiesFromTerminfo("foot-no-such-entry", unused));
  EXPECT_EQ(AbilitiesOfTerminal("foot-no-such-entry"), kAll);
  EXPECT_EQ(AbilitiesOfTerminal("no-such-terminal"), TerminalAbilities{});
  EXPECT_EQ(AbilitiesOfTerminal(""), TerminalAbilities{});
  EXPECT_EQ(AbilitiesOfTerminal(nullptr), TerminalAbilities{});
}

}  // namespace
}  // namespace yg
