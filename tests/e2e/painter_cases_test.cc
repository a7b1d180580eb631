// Changes painted and read back on the terminal emulator, for cases that the
// random runs of terminal_property_test meet too seldom to be sure of: after
// every flush the emulator shows what the model holds, cell for cell.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/virtual_terminal.h"
#include "screen/screen.h"
#include "screen/terminal_painter.h"
#include "support/cp437_glyph.h"

namespace yg::e2e {
namespace {

struct Kind {
  const char* name;
  TerminalAbilities abilities;
  BlankColour blanks;
};
const Kind kXterm{"xterm", {true, true, true, true}, BlankColour::kBackground};
const Kind kScreenTerm{"screen", {false, false, true, true}, BlankColour::kDefault};
const Kind kRxvt{"rxvt", {true, false, true, false}, BlankColour::kBackground};

class Painted {
 public:
  explicit Painted(const Kind& kind)
      : term_(25, 80, kind.blanks), painter_(25, 80, GlyphForm::kUtf8, kind.abilities) {
    screen.OpenScreen(1, 1, false);
    screen.ClearScreen();
    Flush();
  }

  // Paints what changed; returns the first cell (or the cursor) where the
  // terminal then differs from the model, or "" when it shows the model.
  std::string Flush() {
    std::string out;
    painter_.Paint(screen, screen.TakePending(), out);
    term_.Feed(out);
    return Difference();
  }
  // The same for the last paint, which gives the terminal back.
  std::string Finish() {
    std::string out;
    painter_.Finish(screen, screen.TakePending(), out);
    term_.Feed(out);
    return Difference();
  }

  // The row's cells from col on move left by one, a blank coming in at the
  // end, as the line editor deletes; or right by one for ch, as it inserts.
  void Delete(int row, int col) {
    for (int c = col; c < 80; ++c) Put(row, c, screen.At(row, c + 1));
    Put(row, 80, Cell{' ', screen.At(row, 80).attr});
  }
  void Insert(int row, int col, std::uint8_t ch) {
    for (int c = 80; c > col; --c) Put(row, c, screen.At(row, c - 1));
    Put(row, col, Cell{ch, screen.attribute()});
  }

  const VirtualTerminal& term() const { return term_; }
  Screen screen;

 private:
  void Put(int row, int col, const Cell& cell) {
    screen.SetColour((cell.attr & 0x0F) + ((cell.attr & 0x80) != 0 ? colour::kBlink : 0),
                     (cell.attr >> 4) & 0x07);
    screen.PlaceCursor(row, col);
    screen.ShowChar(cell.ch);
  }

  std::string Difference() const {
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const Cell& cell = screen.At(r, c);
        const CellLook model{testing::Cp437Glyph(cell.ch), cell.attr & 0x0F,
                             (cell.attr >> 4) & 0x07, (cell.attr & 0x80) != 0};
        const CellLook shown = term_.LookAt(r, c);
        if (shown != model) {
          std::ostringstream out;
          out << "cell " << r << "," << c << ": shown U+" << std::hex
              << static_cast<unsigned>(shown.glyph) << std::dec << " fg " << shown.fg << " bg "
              << shown.bg << (shown.blink ? " blinking" : "") << ", model U+" << std::hex
              << static_cast<unsigned>(model.glyph) << std::dec << " fg " << model.fg << " bg "
              << model.bg << (model.blink ? " blinking" : "");
          return out.str();
        }
      }
    }
    if (term_.cursorRow() != screen.row() || term_.cursorCol() != screen.shownCol()) {
      return "cursor differs";
    }
    return "";
  }

  VirtualTerminal term_;
  TerminalPainter painter_;
};

// A terminal's erase, insert, delete and scroll make blanks that never blink,
// so blanks in a blinking colour are written as characters: at a row's end
// (EL's place), inside a row (ECH's), and in the row a scroll brings in.
TEST(PainterCases, BlinkingBlanksAreWrittenAsCharacters) {
  for (const Kind* kind : {&kXterm, &kScreenTerm, &kRxvt}) {
    SCOPED_TRACE(kind->name);
    Painted p(*kind);
    for (int row : {5, 7}) {
      p.screen.LocateCursor(row, 1);
      p.screen.PrintText(std::string(80, 'x'));
    }
    ASSERT_EQ(p.Flush(), "");
    p.screen.SetColour(colour::kYellow + colour::kBlink, colour::kBlue);
    p.screen.LocateCursor(5, 11);
    p.screen.PrintText(std::string(70, ' '));
    p.screen.LocateCursor(7, 11);
    p.screen.PrintText(std::string(40, ' '));
    EXPECT_EQ(p.Flush(), "");
    EXPECT_TRUE(p.term().BlinkAt(5, 80));
    EXPECT_TRUE(p.term().BlinkAt(7, 50));
    // Printed on the window's last row in the blinking colour: the scroll brings
    // in a row of blinking blanks, which must be written too.
    p.screen.LocateCursor(24, 1);
    p.screen.PrintText("last");
    EXPECT_EQ(p.Flush(), "");
    p.screen.PrintLine("");
    EXPECT_EQ(p.Flush(), "");
    EXPECT_TRUE(p.term().BlinkAt(24, 1));
    EXPECT_TRUE(p.term().BlinkAt(24, 80));
  }
}

// Deletes and inserts near a row's end, each painted (by DCH and ICH where the
// terminal has them) before the next: every flush leaves the terminal right.
TEST(PainterCases, EditsNearARowsEndKeepTheTerminalRight) {
  for (const Kind* kind : {&kXterm, &kScreenTerm, &kRxvt}) {
    SCOPED_TRACE(kind->name);
    Painted p(*kind);
    p.screen.LocateCursor(3, 1);
    p.screen.PrintText("the quick brown fox jumps over the lazy dog and then some more words ok");
    p.screen.SetColour(colour::kWhite, colour::kBlue);
    p.screen.PrintText("12345678");
    ASSERT_EQ(p.Flush(), "");
    for (int col = 66; col <= 80; ++col) {
      p.Delete(3, col);
      ASSERT_EQ(p.Flush(), "") << "after a delete at " << col;
      p.Delete(3, col);
      ASSERT_EQ(p.Flush(), "") << "after a second delete at " << col;
      p.Insert(3, col, 'I');
      ASSERT_EQ(p.Flush(), "") << "after an insert at " << col;
    }
    // The edits went by DCH and ICH where the terminal has them.
    const std::string& sent = p.term().received();
    EXPECT_EQ(sent.find("\x1b[P") != std::string::npos, kind->abilities.deleteCharacters);
    EXPECT_EQ(sent.find("\x1b[@") != std::string::npos, kind->abilities.insertCharacters);
  }
}

// An edit on the scroll region's last row goes by ICH and DCH too, where the
// terminal has them: row 25 while the region is the whole screen, row 24 once
// a scroll has set it to the window.
TEST(PainterCases, EditsOnTheScrollRegionsLastRowUseInsertAndDelete) {
  const std::string line = "the quick brown fox jumps over the lazy dog";
  for (const Kind* kind : {&kXterm, &kScreenTerm, &kRxvt}) {
    for (const int row : {25, 24}) {
      SCOPED_TRACE(std::string(kind->name) + " row " + std::to_string(row));
      Painted p(*kind);
      if (row == 24) {
        p.screen.LocateCursor(24, 1);
        p.screen.PrintLine("");
      }
      p.screen.LocateCursor(row, 1);
      p.screen.PrintText(line);
      ASSERT_EQ(p.Flush(), "");
      const std::size_t before = p.term().received().size();
      p.Insert(row, 5, 'I');
      ASSERT_EQ(p.Flush(), "") << "after the insert";
      p.Delete(row, 5);
      ASSERT_EQ(p.Flush(), "") << "after the delete";
      const std::string sent = p.term().received().substr(before);
      EXPECT_EQ(sent.find("\x1b[P") != std::string::npos, kind->abilities.deleteCharacters)
          << ::testing::PrintToString(sent);
      EXPECT_EQ(sent.find("\x1b[@") != std::string::npos, kind->abilities.insertCharacters)
          << ::testing::PrintToString(sent);
    }
  }
}

// The give-back resets the colours before it puts the cursor in its place: a
// move that writes the cells in between again, being shorter, must write them
// in their own colours, not in the terminal's.
TEST(PainterCases, CellsWrittenAgainToMoveTheCursorKeepTheirColours) {
  for (const Kind* kind : {&kXterm, &kScreenTerm, &kRxvt}) {
    SCOPED_TRACE(kind->name);
    Painted p(*kind);
    p.screen.SetColour(colour::kYellow, colour::kBlue);
    p.screen.LocateCursor(5, 1);
    p.screen.PrintText("abcdef");
    p.screen.LocateCursor(5, 1);
    p.screen.PrintText("X");
    ASSERT_EQ(p.Flush(), "");
    p.screen.LocateCursor(5, 4);
    EXPECT_EQ(p.Finish(), "");
  }
}

}  // namespace
}  // namespace yg::e2e
