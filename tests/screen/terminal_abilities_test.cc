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

// What a painter of ASCII alone may send around the line glyphs: nothing that
// waits, nothing over 0x7F, and only glyphs of printable ASCII.
TEST(TerminalAbilitiesTest, ALineDrawingSetIsTakenOnlyIn7BitBytesThatDoNotWait) {
  constexpr const char* kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  struct Case {
    const char* what;
    const char* acsc;
    const char* smacs;
    const char* rmacs;
    const char* enacs;
    char q;  // what the set shows for 'q', 0 for none
    char x;
  };
  const Case cases[] = {
      {"xterm's", kXtermAcsc, "\x1b(0", "\x1b(B", nullptr, 'q', 'x'},
      {"the VT100's", "jjkkllmmnnqqttuuvvwwxx", "\x0e", "\x0f", "\x1b(B\x1b)0", 'q', 'x'},
      {"glyphs of other bytes", "qRxS", "\x1b(0", "\x1b(B", nullptr, 'R', 'S'},
      {"an old Linux console's, in code page 437 bytes", "q\304x\263k\277", "\x1b[11m", "\x1b[10m",
       nullptr, 0, 0},
      {"a glyph that is a control or a blank", "q\x1bx ", "\x1b(0", "\x1b(B", nullptr, 0, 0},
      {"a half pair at the end", "qqx", "\x1b(0", "\x1b(B", nullptr, 'q', 0},
      {"no acsc", nullptr, "\x1b(0", "\x1b(B", nullptr, 0, 0},
      {"no way in", kXtermAcsc, nullptr, "\x1b(B", nullptr, 0, 0},
      {"no way out", kXtermAcsc, "\x1b(0", nullptr, nullptr, 0, 0},
      {"an empty way out", kXtermAcsc, "\x1b(0", "", nullptr, 0, 0},
      {"a way in that waits", kXtermAcsc, "\x1b(0$<2>", "\x1b(B", nullptr, 0, 0},
      {"a way in in C1", kXtermAcsc, "\x8e", "\x1b(B", nullptr, 0, 0},
      {"a way out over 0x7F", kXtermAcsc, "\x1b(0", "\x1b(\xc2", nullptr, 0, 0},
      {"an enacs that waits", kXtermAcsc, "\x0e", "\x0f", "\x1b)0$<5>", 0, 0},
  };
  for (const Case& c : cases) {
    const LineDrawing lines = LineDrawingOf(c.acsc, c.smacs, c.rmacs, c.enacs);
    EXPECT_EQ(lines.Shown('q'), c.q) << c.what;
    EXPECT_EQ(lines.Shown('x'), c.x) << c.what;
    if (c.q != 0) {
      EXPECT_EQ(lines.enter, c.smacs) << c.what;
      EXPECT_EQ(lines.leave, c.rmacs) << c.what;
      EXPECT_EQ(lines.enable, c.enacs != nullptr ? c.enacs : "") << c.what;
    }
  }
  // A set with glyphs but no way in shows none of them.
  LineDrawing handMade;
  handMade.glyphs['q'] = 'q';
  EXPECT_EQ(handMade.Shown('q'), 0);
  EXPECT_EQ(LineDrawingOf(kXtermAcsc, "\x1b(0", "\x1b(B", nullptr).Shown('\x80'), 0);
}

}  // namespace
}  // namespace yg
