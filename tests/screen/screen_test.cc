/*
 * Drives the 25-by-80 text screen model through its public calls and reads back cells, cursor,
 * attribute, pending scroll and bell counts, and the bytes meant for a terminal or redirected
 * output. The tests on the shared fixture start from a cleared, unredirected screen at row 1,
 * column 1. Those about opening, redirection or a terminal of plain lines open a screen of their
 * own, since the arguments of OpenScreen choose where printed text goes. Calls within a test build
 * on one another: a colour or cursor set earlier decides what a later print, clear or scroll
 * leaves behind.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "runtime/failure.h"
#include "support/failure_check.h"
#include "support/row_text.h"

namespace yg {
namespace {

using testing::RowText;

// Row and column as one value, so that a single EXPECT_EQ checks both.
struct Cursor {
  int row;
  // Reaches 81 when a text has ended exactly in column 80: the row is full and the line end has
  // not happened yet.
  int col;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};
Cursor CursorOf(const Screen& s) {
  return {s.row(), s.col()};
}

// GoogleTest builds a new fixture for each TEST_F, so no cells, colours or pending counts pass
// from one test to the next. ClearScreen here is already the first screen operation, so the hiding
// of the cursor that comes with it is over before a test body runs.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    screen.OpenScreen(1, 1, false);
    screen.ClearScreen();
  }
  Screen screen;
};

// The foreground's low four bits fill the low nibble, the background gives its low three bits to
// bits 4 to 6, and a foreground of 16 or more sets bit 7. So 31,15 gives 0x0F + 0x70 + 0x80 =
// 0xFF, 16,9 gives 0x10 + 0x80 = 0x90, and 0,8 loses its 8 and gives 0x00.
TEST(ScreenAttribute, PairsGiveTheirAttributeBytes) {
  struct Row {
    int fg, bg;
    std::uint8_t attr;
  };
  for (const Row& r :
       {Row{14, 0, 0x0E}, Row{4, 0, 0x04}, Row{15, 0, 0x0F}, Row{11, 0, 0x0B}, Row{9, 0, 0x09},
        Row{7, 0, 0x07}, Row{15, 1, 0x1F}, Row{31, 15, 0xFF}, Row{16, 9, 0x90}, Row{0, 8, 0x00}}) {
    EXPECT_EQ(AttributeOf(r.fg, r.bg), r.attr) << r.fg << "," << r.bg;
  }
}

TEST_F(ScreenTest, RowFitMovesATextThatWouldPassTheLastColumn) {
  // Ten characters from column 75 would end in column 84, so the whole text moves to the next row
  // instead of being split.
  screen.LocateCursor(1, 75);
  screen.PrintText("0123456789");
  EXPECT_EQ(RowText(screen, 2), "0123456789");
  EXPECT_EQ(CursorOf(screen), (Cursor{2, 11}));

  // From column 71 the same length ends exactly in column 80 and stays. The line end is put off
  // until more text comes, which is why the "x" below lands on row 6.
  screen.LocateCursor(5, 71);
  screen.PrintText("abcdefghij");
  EXPECT_EQ(screen.At(5, 80).ch, 'j');
  EXPECT_EQ(CursorOf(screen), (Cursor{5, 81})) << "row-full state";
  screen.PrintText("x");
  EXPECT_EQ(screen.At(6, 1).ch, 'x');
  EXPECT_EQ(CursorOf(screen), (Cursor{6, 2}));
}

// A text wider than a row can't fit anywhere, yet the move to a new row still comes first because
// the cursor is past column 1. The 100 characters then fill row 2 and leave 20 on row 3.
TEST_F(ScreenTest, LongTextStartsInColumnOneAndWraps) {
  screen.LocateCursor(1, 5);
  screen.PrintText(std::string(100, 'L'));
  EXPECT_EQ(RowText(screen, 1), "");
  EXPECT_EQ(RowText(screen, 2), std::string(80, 'L'));
  EXPECT_EQ(RowText(screen, 3), std::string(20, 'L'));
  EXPECT_EQ(CursorOf(screen), (Cursor{3, 21}));
}

// The line's own end uses up the row-full state: the cursor goes from column 81 to row 2, not to
// row 3 as it would if a wrap and a line end both counted.
TEST_F(ScreenTest, FullRowLineLeavesNoEmptyRow) {
  screen.PrintLine(std::string(80, 'A'));
  EXPECT_EQ(CursorOf(screen), (Cursor{2, 1}));
  screen.PrintText("B");
  EXPECT_EQ(screen.At(2, 1).ch, 'B');
}

TEST_F(ScreenTest, EmptyTexts) {
  screen.LocateCursor(3, 71);
  screen.PrintText("abcdefghij");
  screen.PrintText("");
  EXPECT_EQ(CursorOf(screen), (Cursor{3, 81})) << "an empty text changes nothing in row-full state";
  screen.PrintLine("");
  EXPECT_EQ(CursorOf(screen), (Cursor{4, 1})) << "an empty line is exactly one line end";
  screen.PrintLine("");
  EXPECT_EQ(CursorOf(screen), (Cursor{5, 1}));
}

// Rows 1 to 24 form the scrolling window and row 25 stands outside it. One line end on row 24
// moves "second" from row 2 to 1 and "bottom" from 24 to 23, while "first" is lost.
TEST_F(ScreenTest, LineEndOnRow24ScrollsTheWindowAndKeepsRow25) {
  screen.LocateCursor(25, 1);
  screen.PrintText("fixed");
  screen.LocateCursor(1, 1);
  screen.PrintText("first");
  screen.LocateCursor(2, 1);
  screen.PrintText("second");
  screen.SetColour(15, 1);
  screen.LocateCursor(24, 1);
  screen.PrintLine("bottom");
  EXPECT_EQ(RowText(screen, 1), "second");
  EXPECT_EQ(RowText(screen, 23), "bottom");
  EXPECT_EQ(RowText(screen, 24), "");
  EXPECT_EQ(screen.At(24, 1).attr, 0x1F) << "the new row takes the pair in force";
  EXPECT_EQ(RowText(screen, 25), "fixed");
  EXPECT_EQ(CursorOf(screen), (Cursor{24, 1}));
  EXPECT_EQ(screen.TakePending().scrolls, 1);
}

// A line end on row 25 has no row below to go to: the window above scrolls once, the cursor enters
// its new bottom row, and row 25 keeps its text.
TEST_F(ScreenTest, LineEndOnRow25GoesToRow24AndScrolls) {
  screen.LocateCursor(24, 1);
  screen.PrintText("was 24");
  screen.LocateCursor(25, 1);
  screen.PrintLine("on 25");
  EXPECT_EQ(RowText(screen, 23), "was 24");
  EXPECT_EQ(RowText(screen, 25), "on 25");
  EXPECT_EQ(CursorOf(screen), (Cursor{24, 1}));
}

TEST_F(ScreenTest, ClearScreenUsesThePairInForce) {
  screen.SetColour(15, 1);
  screen.PrintText("x");
  screen.ClearScreen();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(RowText(screen, r), "") << r;
    // Column 80 was never printed to, so its attribute can come only from the clear.
    EXPECT_EQ(screen.At(r, 80).attr, 0x1F) << r;
  }
  EXPECT_EQ(CursorOf(screen), (Cursor{1, 1}));
}

TEST_F(ScreenTest, RefusedArgumentsRaiseError5AndChangeNothing) {
  struct Locate {
    int row, col;
    bool ok;
  };
  for (const Locate& l :
       {Locate{25, 80, true}, Locate{1, 1, true}, Locate{0, 1, false}, Locate{26, 1, false},
        Locate{1, 0, false}, Locate{1, 81, false}, Locate{-1, 5, false}, Locate{256, 5, false}}) {
    // A known place that is none of the refused ones, set again for each case, so that a refused
    // call which moved the cursor even partly would show.
    screen.LocateCursor(3, 3);
    if (l.ok) {
      screen.LocateCursor(l.row, l.col);
      EXPECT_EQ(CursorOf(screen), (Cursor{l.row, l.col}));
    } else {
      try {
        screen.LocateCursor(l.row, l.col);
        // ADD_FAILURE records the miss and goes on, so the cursor check after the catch still
        // runs.
        ADD_FAILURE() << "accepted " << l.row << "," << l.col;
      } catch (const Failure& f) {
        EXPECT_EQ(f.code(), kIllegalFunctionCall);
      }
      EXPECT_EQ(CursorOf(screen), (Cursor{3, 3}));
    }
  }
  struct Colour {
    int fg, bg;
    bool ok;
  };
  for (const Colour& c : {Colour{31, 15, true}, Colour{0, 0, true}, Colour{32, 0, false},
                          Colour{0, 16, false}, Colour{-1, 0, false}, Colour{7, -3, false}}) {
    // A pair that no case uses, so an attribute left at 2,3 proves that the refused call changed
    // neither half.
    screen.SetColour(2, 3);
    if (c.ok) {
      screen.SetColour(c.fg, c.bg);
      EXPECT_EQ(screen.attribute(), AttributeOf(c.fg, c.bg));
    } else {
      EXPECT_EQ(testing::ErrorOf([&] { screen.SetColour(c.fg, c.bg); }), kIllegalFunctionCall)
          << c.fg << "," << c.bg;
      EXPECT_EQ(screen.attribute(), AttributeOf(2, 3));
    }
  }
}

TEST_F(ScreenTest, RefusedCallReportsThePlaceOfTheCall) {
  int line = 0;
  try {
    // The call must stay on the very next line: the place in the failure carries the caller's line
    // number as its offset, and this sum predicts it.
    line = __LINE__ + 1;
    screen.LocateCursor(0, 1);
    FAIL() << "row 0 was accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.code(), kIllegalFunctionCall);
    EXPECT_EQ(f.place().offset, line);
    EXPECT_EQ(f.place().segment, PlaceOf(std::source_location::current()).segment)
        << "the segment names the calling file";
  }
}

// Bytes that move the cursor, ring or clear are told apart from those shown as glyphs, such as
// backspace. Moves stop at the window's edges: right from column 80 goes on to the next row, but
// on row 24 it stays, and row 25 can't be left by left, up or down.
TEST_F(ScreenTest, ControlBytes) {
  struct Row {
    const char* name;
    int row, col;  // starting cursor
    std::string text;
    Cursor after;
    std::string row1;  // what row `row` shows afterwards (leading part)
  };
  // Tab stops lie eight columns apart, at 1, 9, 17 and so on: from 1 the tab reaches 9 and the X
  // leaves the cursor at 10, while from 79 the next stop is 81, the row-full state.
  const Row rows[] = {
      {"tab from 1", 1, 1, "\tX", {1, 10}, "        X"},
      {"tab from 8", 1, 8, "\t", {1, 9}, "        "},
      {"tab near the end", 1, 79, "\t", {1, 81}, ""},
      {"backspace is shown", 1, 1, "ab\x08", {1, 4}, "ab\x08"},
      {"bell stays", 1, 1, "a\x07", {1, 2}, "a"},
      {"home", 4, 10, "\x0B", {1, 1}, ""},
      {"right", 1, 10, "\x1C", {1, 11}, ""},
      {"right from 80", 1, 80, "\x1C", {2, 1}, ""},
      {"right on 24 stays", 24, 80, "\x1C", {24, 80}, ""},
      {"left", 1, 10, "\x1D", {1, 9}, ""},
      {"left from 1", 2, 1, "\x1D", {1, 80}, ""},
      {"left on row 1 stays", 1, 1, "\x1D", {1, 1}, ""},
      {"left on row 25 stays", 25, 1, "\x1D", {25, 1}, ""},
      {"up", 5, 3, "\x1E", {4, 3}, ""},
      {"up on 1", 1, 3, "\x1E", {1, 3}, ""},
      {"up on 25", 25, 3, "\x1E", {25, 3}, ""},
      {"down", 5, 3, "\x1F", {6, 3}, ""},
      {"down on 24", 24, 3, "\x1F", {24, 3}, ""},
      {"CR LF is two line ends", 3, 5, "\r\n", {5, 1}, ""},
  };
  for (const Row& r : rows) {
    screen.ClearScreen();
    screen.LocateCursor(r.row, r.col);
    screen.PrintText(r.text);
    EXPECT_EQ(CursorOf(screen), r.after) << r.name;
    // An empty row1 means the cells are not checked. Otherwise they are read from the starting
    // column, not from column 1, for as many cells as row1 has.
    if (!r.row1.empty()) {
      std::string cells;
      for (int c = r.col; c < r.col + static_cast<int>(r.row1.size()); ++c) {
        cells += static_cast<char>(screen.At(r.row, c).ch);
      }
      EXPECT_EQ(cells, r.row1) << r.name;
    }
  }
  // The count covers all the rows above, so it also shows that no byte but the single 0x07 rings.
  EXPECT_EQ(screen.TakePending().bells, 1);
}

TEST_F(ScreenTest, FormFeedClearsAndLeftFromRowFullGoesToLastColumn) {
  screen.PrintText("junk\x0Cnew");
  EXPECT_EQ(RowText(screen, 1), "new");
  screen.LocateCursor(2, 71);
  screen.PrintText("0123456789");
  // The row is full at column 81, and one step left gives column 80, so the Z replaces the 9
  // there.
  screen.PrintText("\x1D");
  screen.PrintText("Z");
  EXPECT_EQ(screen.At(2, 80).ch, 'Z');
}

TEST_F(ScreenTest, FunctionKeyLine) {
  screen.SetColour(7, 0);
  screen.SetFunctionKeyLine(true);
  // Ten fields of eight columns, each starting with its key's number: key 1 in column 1, key 2 in
  // column 9, key 10 in column 73.
  std::string expected(80, ' ');
  for (int k = 1; k <= 10; ++k) {
    std::string n = std::to_string(k);
    expected.replace(static_cast<std::size_t>((k - 1) * 8), n.size(), n);
  }
  // RowText gives a row without its trailing blanks, so the expected text has to lose them too.
  expected.erase(expected.find_last_not_of(' ') + 1);
  EXPECT_EQ(RowText(screen, 25), expected);
  EXPECT_EQ(testing::ErrorOf([&] { screen.LocateCursor(25, 1); }), kIllegalFunctionCall)
      << "the key line's row is not the program's";
  screen.SetColour(15, 1);
  screen.ClearScreen();
  EXPECT_EQ(RowText(screen, 25), expected) << "ClearScreen draws the line again";
  EXPECT_EQ(screen.At(25, 1).attr, 0x1F);
  screen.RestoreScreen();
  EXPECT_EQ(RowText(screen, 25), "");
  EXPECT_FALSE(screen.functionKeyLineShown());
}

// Opening leaves the visible cursor alone. SetColour, though it prints nothing, counts as the
// first operation: it hides the cursor and carries out the scroll owed for a start on row 25.
// Release and reclaim show and hide the cursor again around a command.
TEST(ScreenLifecycle, CursorHiddenFromFirstOperationAndShownAtRestore) {
  Screen screen;
  screen.OpenScreen(25, 7, false);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.row(), 24) << "a cursor found on row 25 is taken as on row 24";
  screen.SetColour(7, 0);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.TakePending().scrolls, 1) << "the window scrolls at the first operation";
  screen.ReleaseScreen();
  EXPECT_TRUE(screen.cursorVisible());
  screen.ReclaimScreen(25, 10);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(CursorOf(screen), (Cursor{24, 1})) << "a command that left row 25 gets a line end";
  screen.RestoreScreen();
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorShape(), CursorShape::kUnderline);
}

// The redirected stream keeps its own column, which LocateCursor doesn't change. A lone CR or LF
// becomes CR LF, while tab and bell pass as they are. After "c" the tab leads to column 9, "d" to
// 10, and the bell takes no column, so 80 more characters don't fit.
TEST(ScreenRedirected, PrintedTextGoesToStandardOutputAsLines) {
  Screen screen;
  screen.OpenScreen(1, 1, true);
  screen.ClearScreen();
  screen.SetColour(14, 0);
  screen.LocateCursor(10, 10);
  screen.PrintText("Label ");
  screen.PrintLine("done");
  screen.PrintText("a\rb\nc\td\x07");
  screen.PrintText(std::string(80, 'x'));  // column 10 now: the row fit sends a line end first
  screen.PrintLine("");
  EXPECT_EQ(screen.TakeRedirectedBytes(),
            "Label done\r\na\r\nb\r\nc\td\x07\r\n" + std::string(80, 'x') + "\r\n");
  EXPECT_EQ(RowText(screen, 1), "") << "nothing printed reaches the screen";
  EXPECT_EQ(screen.TakePending().bells, 0);
}

// A terminal of plain lines: printed text, the report and the bell go there as
// lines; the grid operations leave no trace in them.
// Their glyphs are in the terminal's form.
TEST(ScreenPlainLines, PrintedTextReportAndBellAsLines) {
  const std::pair<GlyphForm, std::string_view> forms[] = {
      {GlyphForm::kUtf8, "\u00B7"}, {GlyphForm::kCp437, "\xfa"}, {GlyphForm::kAscii, "."}};
  for (const auto& [form, dot] : forms) {
    // A new screen for each form, because the form is given when the screen is opened.
    Screen screen;
    screen.OpenScreen(1, 1, false, TerminalShows::kLines, form);
    EXPECT_TRUE(screen.plainLines());
    screen.ClearScreen();
    screen.SetColour(14, 0);
    screen.PrintText("Yulegram v4.1\xfa");
    // Leaves no line end or blanks in the stream, so " Setup" follows straight after the dot.
    screen.LocateCursor(6, 1);
    screen.PrintLine(" Setup");
    screen.Bell();
    screen.SetFunctionKeyLine(true);
    screen.WriteStandardOutput("\r\nFile not found\r\n");
    EXPECT_EQ(screen.TakePlainBytes(),
              "Yulegram v4.1" + std::string(dot) + " Setup\r\n\a\r\nFile not found\r\n");
    EXPECT_EQ(screen.TakeRedirectedBytes(), "");
    EXPECT_EQ(screen.TakePending().bells, 0);
    EXPECT_EQ(RowText(screen, 1), "");
  }
}

// Standard output redirected as well: printed text goes there, and the line
// end of an entry's echo to the terminal.
TEST(ScreenPlainLines, RedirectedOutputKeepsThePrintedText) {
  Screen screen;
  screen.OpenScreen(1, 1, true, TerminalShows::kLines, GlyphForm::kUtf8);
  // The byte 0xFA reaches the redirected output unchanged although the terminal's form is UTF-8:
  // the glyph form applies to what the terminal is sent.
  screen.PrintLine("Path\xfa");
  screen.EchoPlain('C');
  screen.EchoStepBack();
  screen.ScreenLineEnd();
  EXPECT_EQ(screen.TakeRedirectedBytes(), "Path\xfa\r\n");
  EXPECT_EQ(screen.TakePlainBytes(), "C\b\r\n");
}

// CR LF counts here as one line end, unlike in PrintText, where it makes two: from row 5 the
// report stands on row 6 and the cursor ends on row 7, column 1.
TEST(ScreenRedirected, ReportBytesMoveTheScreenCursorDown) {
  Screen screen;
  screen.OpenScreen(1, 1, true);
  screen.ClearScreen();
  screen.LocateCursor(5, 20);
  screen.WriteStandardOutput("\r\nFile not found\r\n");
  EXPECT_EQ(screen.TakeRedirectedBytes(), "\r\nFile not found\r\n");
  EXPECT_EQ(CursorOf(screen), (Cursor{7, 1}));
}

// Both line ends happen on row 24 and scroll the window: the first lifts "cut short" to row 23 and
// leaves row 24 for "Report", the second moves them to 22 and 23.
TEST_F(ScreenTest, TeletypeWritesKeepCellColoursAndScroll) {
  screen.SetColour(15, 1);
  screen.LocateCursor(24, 1);
  screen.PrintText("cut short");
  screen.WriteTeletype("\r\nReport\r\n");
  EXPECT_EQ(RowText(screen, 22), "cut short");
  EXPECT_EQ(RowText(screen, 23), "Report");
  EXPECT_EQ(CursorOf(screen), (Cursor{24, 1}));
}

}  // namespace
}  // namespace yg
