#include "screen/terminal_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "screen/screen.h"

namespace yg {
namespace {

// A model already shown once on a terminal, so that each test sees only the
// bytes of its own change.
struct PaintedScreen {
  explicit PaintedScreen(int termRows = 25, int termCols = 80, GlyphForm form = GlyphForm::kUtf8,
                         TerminalAbilities abilities = {}, LineDrawing lines = {})
      : painter(termRows, termCols, form, abilities, std::move(lines)) {
    screen.OpenScreen(1, 1, false);
    screen.ClearScreen();
    first = Paint();
  }
  std::string Paint() {
    std::string out;
    painter.Paint(screen, screen.TakePending(), out);
    return out;
  }
  Screen screen;
  TerminalPainter painter;
  std::string first;
};

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". Callers pass single characters or whole escape sequences, which can't overlap
// themselves.
std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// A program that never touches the screen must leave the terminal as it found it, so there is also
// nothing to give back.
TEST(TerminalPainterTest, NothingBeforeTheFirstScreenOperation) {
  Screen screen;
  screen.OpenScreen(12, 5, false);
  TerminalPainter painter(25, 80);
  std::string out;
  painter.Paint(screen, screen.TakePending(), out);
  EXPECT_EQ(out, "");
  EXPECT_EQ(painter.GiveBackBytes(), "");
}

TEST(TerminalPainterTest, FirstPaintClearsAndPaintsEveryCellInExplicitColours) {
  PaintedScreen p;
  // With a start position of 0, rfind can only match at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(p.first.rfind("\x1b[0m", 0), 0u) << "starts from SGR 0";
  EXPECT_NE(p.first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(p.first.find("\x1b[?7l"), std::string::npos) << "autowrap off";
  EXPECT_NE(p.first.find("\x1b[?25l"), std::string::npos) << "cursor hidden";
  // Light grey on black set explicitly, once, and 2000 blanks.
  EXPECT_EQ(Count(p.first, "\x1b[37;40m"), 1u);
  EXPECT_EQ(Count(p.first, " "), 25u * 80u);
  EXPECT_EQ(p.Paint(), "") << "an unchanged model sends nothing";
}

// The PC colour code and its SGR, as the change from light grey on black.
TEST(TerminalPainterTest, ColourCodesMapToSgr) {
  // PC colours count blue as 1 and red as 4, SGR the other way round, so 1 gives 34 and 4 gives
  // 31. Foregrounds 8 to 15 become 90 to 97, and 16 more adds blink: 20 is 4 + 16, hence "31;5".
  // Backgrounds keep their low three bits only, so 9 paints like 1 (44) and 14 like 6 (43). Only
  // what differs from 37;40 is sent, which is why 23 (7 + 16) gives a bare "5".
  struct Case {
    int fg, bg;
    const char* sgr;
  };
  const Case cases[] = {
      {0, 0, "30"},    {1, 0, "34"},        {2, 0, "32"},     {3, 0, "36"},  {4, 0, "31"},
      {5, 0, "35"},    {6, 0, "33"},        {8, 0, "90"},     {9, 0, "94"},  {10, 0, "92"},
      {11, 0, "96"},   {12, 0, "91"},       {13, 0, "95"},    {14, 0, "93"}, {15, 0, "97"},
      {7, 1, "44"},    {7, 2, "42"},        {7, 3, "46"},     {7, 4, "41"},  {7, 5, "45"},
      {7, 6, "43"},    {7, 7, "47"},        {7, 9, "44"},     {7, 14, "43"}, {23, 0, "5"},
      {20, 0, "31;5"}, {31, 15, "97;47;5"}, {15, 1, "97;44"},
  };
  for (const Case& c : cases) {
    // A new screen per case, because the SGR is a difference from the colours set last; a shared
    // one would make each expectation depend on the case before.
    PaintedScreen p;
    p.screen.SetColour(c.fg, c.bg);
    p.screen.PrintText("X");
    EXPECT_EQ(p.Paint(), std::string("\x1b[") + c.sgr + "mX") << c.fg << "," << c.bg;
  }
}

// Colour 30 is 14 + 16, blinking yellow. Going on to plain 14 sends only 25, blink off, with no
// full reset, so the yellow needn't be set again.
TEST(TerminalPainterTest, BlinkIsTurnedOffAgain) {
  PaintedScreen p;
  p.screen.SetColour(30, 0);
  p.screen.PrintText("A");
  p.screen.SetColour(14, 0);
  p.screen.PrintText("B");
  EXPECT_EQ(p.Paint(), "\x1b[93;5mA\x1b[25mB");
}

TEST(TerminalPainterTest, AChangedCellSendsOnlyThatCell) {
  PaintedScreen p;
  p.screen.LocateCursor(10, 40);
  p.screen.PrintText("Z");
  EXPECT_EQ(p.Paint(), "\x1b[10;40HZ");
  // The same glyph again in the same colours changes nothing on the terminal,
  // but the cursor follows the model.
  p.screen.LocateCursor(10, 40);
  // Printing takes the cursor from column 40 to 41, where the first paint left it, so not even a
  // move is due. In the next step the column is left out of the sequence because it defaults to 1.
  p.screen.PrintText("Z");
  EXPECT_EQ(p.Paint(), "");
  p.screen.LocateCursor(3, 1);
  EXPECT_EQ(p.Paint(), "\x1b[3H");
}

TEST(TerminalPainterTest, NoSgrRepeatedWhileTheColourStays) {
  PaintedScreen p;
  p.screen.SetColour(14, 0);
  p.screen.PrintText("AB");
  p.screen.SetColour(14, 0);
  p.screen.PrintText("CD");
  p.screen.LocateCursor(5, 1);
  p.screen.PrintText("EF");
  std::string out = p.Paint();
  // Counting the letter m counts SGR sequences only because none of the printed text contains one.
  EXPECT_EQ(Count(out, "m"), 1u) << out;
  EXPECT_EQ(out, "\x1b[93mABCD\x1b[5HEF");
}

TEST(TerminalPainterTest, ShortMovesWithinARow) {
  PaintedScreen p;
  p.screen.PrintText("abcdefgh");
  p.Paint();
  // Two cells in between: written again rather than moved over.
  p.screen.LocateCursor(1, 1);
  p.screen.PrintText("A");
  p.screen.LocateCursor(1, 4);
  p.screen.PrintText("D");
  // The carriage return goes from column 9 to 1. After the A, sending "bc" takes two bytes where a
  // move over two cells takes four. The cursor ends in column 5, so the move to column 70 below is
  // 65 forward.
  EXPECT_EQ(p.Paint(), "\rAbcD");
  // Far apart in one row: a forward move.
  p.screen.LocateCursor(1, 70);
  p.screen.PrintText("x");
  EXPECT_EQ(p.Paint(), "\x1b[65Cx");
}

TEST(TerminalPainterTest, ScrollKeepsRowTwentyFiveAndSendsOnlyTheNewRow) {
  PaintedScreen p;
  p.screen.SetFunctionKeyLine(true);
  for (int r = 1; r <= 24; ++r) {
    p.screen.LocateCursor(r, 1);
    p.screen.PrintText("row " + std::to_string(r));
  }
  p.Paint();
  // The model's scroll reaches the terminal as one line feed on the region's bottom row, so the 23
  // rows that move up needn't be sent.
  p.screen.PrintLine("");  // on row 24: the window scrolls by one
  std::string out = p.Paint();
  EXPECT_EQ(out.find("\x1b[1;24r"), 0u) << "scroll region rows 1-24";
  EXPECT_EQ(Count(out, "\n"), 1u);
  EXPECT_EQ(out.find("\x1b[25"), std::string::npos) << "row 25 is not touched";
  // Rows 1-23 came by the scroll; the new blank row 24 is painted.
  EXPECT_EQ(out.find("row"), std::string::npos);
  EXPECT_EQ(Count(out, " "), 80u);
  // The region stays for the next scroll.
  p.screen.PrintLine("");
  EXPECT_EQ(p.Paint().find("\x1b[1;24r"), std::string::npos);
}

TEST(TerminalPainterTest, RowTwentyFiveIsReachedAbsolutelyBelowTheScrollRegion) {
  PaintedScreen p;
  p.screen.LocateCursor(24, 5);
  p.screen.PrintLine("");  // the window scrolls: the region is rows 1-24
  // Puts the cursor straight above its next target, the case in which a one-row relative move
  // would look like the natural choice.
  p.screen.LocateCursor(24, 5);
  p.Paint();
  p.screen.LocateCursor(25, 5);
  p.screen.PrintText("#");
  // A cursor-down would stop at the region's bottom margin, on row 24.
  EXPECT_EQ(p.Paint(), "\x1b[25;5H#");
  p.screen.LocateCursor(24, 6);
  EXPECT_EQ(p.Paint(), "\x1b[24;6H") << "and back up the same way";
}

TEST(TerminalPainterTest, ScrollsPastTheWindowRepaintInstead) {
  PaintedScreen p;
  p.screen.LocateCursor(24, 1);
  p.screen.PrintText("x");
  p.Paint();
  // Thirty scrolls exceed the 24 rows of the window, so no row of the old picture survives and
  // scrolling the terminal would gain nothing. All 1920 cells are sent, even those that were blank
  // before.
  for (int i = 0; i < 30; ++i) p.screen.PrintLine("");
  std::string out = p.Paint();
  EXPECT_EQ(out.find("\x1b[1;24r"), std::string::npos) << "no scroll region";
  EXPECT_EQ(Count(out, " "), 24u * 80u) << "the window painted again";
  EXPECT_EQ(out.find("x"), std::string::npos);
}

TEST(TerminalPainterTest, SmallTerminalShowsTheTopLeftPart) {
  PaintedScreen p(20, 60);
  EXPECT_EQ(Count(p.first, " "), 20u * 60u);
  p.screen.LocateCursor(1, 55);
  p.screen.PrintText("0123456789");
  p.screen.LocateCursor(22, 1);
  p.screen.PrintText("hidden");
  std::string out = p.Paint();
  // Columns 55 to 60 take "012345" and the other four digits fall outside. The model's cursor
  // stands at row 22, column 7 after the hidden text; only its row is out of range, so it is held
  // to 20 and the column stays.
  EXPECT_EQ(out, "\x1b[54C012345\x1b[20;7H") << "columns clipped, cursor held to row 20";
  // The window's scroll is the terminal's whole height here.
  p.screen.LocateCursor(24, 1);
  p.screen.PrintLine("");
  out = p.Paint();
  EXPECT_EQ(out.find("r"), std::string::npos) << "the region is the whole screen already";
  EXPECT_EQ(Count(out, "\n"), 1u) << out;
}

TEST(TerminalPainterTest, CursorVisibilityAndShape) {
  PaintedScreen p;
  p.screen.SetCursorVisible(true);
  // The shape goes out before the cursor is shown, so it doesn't appear in the wrong shape first.
  EXPECT_EQ(p.Paint(), "\x1b[4 q\x1b[?25h");
  p.screen.SetCursorShape(CursorShape::kHalfBlock);
  EXPECT_EQ(p.Paint(), "\x1b[2 q");
  p.screen.SetCursorVisible(false);
  EXPECT_EQ(p.Paint(), "\x1b[?25l");
  p.screen.SetCursorShape(CursorShape::kUnderline);
  EXPECT_EQ(p.Paint(), "") << "the shape waits until the cursor shows";
}

TEST(TerminalPainterTest, OneBelPerBell) {
  PaintedScreen p;
  p.screen.PrintText("\a\a");
  EXPECT_EQ(p.Paint(), "\a\a");
}

// GiveBackBytes only reports and changes nothing, so the GiveBack after it still has its work to
// do. It lists the steps whatever the painter believes is in place, while GiveBack leaves out
// those not needed. In both, the cursor move must follow the region reset, which would otherwise
// undo it.
TEST(TerminalPainterTest, GiveBackResetsModesThenPlacesTheCursor) {
  PaintedScreen p;
  p.screen.LocateCursor(7, 9);
  p.Paint();
  EXPECT_EQ(p.painter.GiveBackBytes(), "\x1b[0m\x1b[r\x1b[?7h\x1b[7;9H\x1b[?25h")
      << "every step, for a signal that may come in the middle of a paint";
  std::string out;
  p.painter.GiveBack(out);
  EXPECT_EQ(out, "\x1b[0m\x1b[?7h\x1b[?25h") << "the cursor is in place, the region whole";
  EXPECT_EQ(p.painter.GiveBackBytes(), "") << "nothing left to give back";
  // After a scroll the region is set back, which homes the cursor.
  p.screen.LocateCursor(24, 1);
  p.screen.PrintLine("");
  p.screen.LocateCursor(7, 9);
  p.Paint();
  out.clear();
  p.painter.GiveBack(out);
  EXPECT_EQ(out, "\x1b[0m\x1b[r\x1b[?7h\x1b[7;9H\x1b[?25h");
  // With a cursor shape set during the run the default shape comes back too.
  p.screen.SetCursorVisible(true);
  p.Paint();
  EXPECT_NE(p.painter.GiveBackBytes().find("\x1b[0 q"), std::string::npos);
}

TEST(TerminalPainterTest, FinishSendsEachClosingStepOnce) {
  PaintedScreen p;
  p.screen.SetCursorVisible(true);
  p.screen.SetCursorShape(CursorShape::kHalfBlock);
  p.screen.LocateCursor(3, 4);
  p.Paint();
  p.screen.LocateCursor(5, 1);
  p.screen.RestoreScreen();  // shows the cursor in its starting shape
  std::string out;
  p.painter.Finish(p.screen, p.screen.TakePending(), out);
  // The terminal's own shape, not the model's underline first; one move.
  EXPECT_EQ(out, "\x1b[0m\x1b[?7h\x1b[0 q\r\n\n");
}

TEST(TerminalPainterTest, AfterACommandCellsStayAndModesAreSentAgain) {
  PaintedScreen p;
  p.screen.PrintText("kept");
  p.Paint();
  std::string out;
  p.painter.GiveBack(out);
  // Painter and model must be told the same cursor position after the command. As they agree on
  // row 5, column 1, the next paint sends modes only and no move.
  p.painter.AfterCommand(5, 1);
  p.screen.ReclaimScreen(5, 1);
  out = p.Paint();
  EXPECT_EQ(out, "\x1b[?7l\x1b[?25l");
  p.screen.PrintText("x");
  EXPECT_EQ(p.Paint(), "\x1b[0;37;40mx") << "colours set in full after the command";
}

// A command that left the cursor where nobody knows (the terminal did not say):
// the next paint places it absolutely, wherever the model's next cell is.
TEST(TerminalPainterTest, AfterACommandThatLeftTheCursorUnknownTheNextMoveIsAbsolute) {
  struct Case {
    int row, col;
    const char* move;
  };
  for (const Case& c : {Case{1, 5, "\x1b[1;5H"}, Case{1, 1, "\x1b[H"}}) {
    PaintedScreen p;
    p.screen.LocateCursor(1, 5);
    p.Paint();
    std::string out;
    p.painter.GiveBack(out);
    p.painter.AfterCommand(0, 5);
    p.screen.ReclaimScreen(1, 5);
    p.screen.LocateCursor(c.row, c.col);
    p.screen.PrintText("x");
    EXPECT_EQ(p.Paint(), std::string("\x1b[?7l\x1b[?25l") + c.move + "\x1b[0;37;40mx")
        << c.row << "," << c.col;
  }
}

TEST(TerminalPainterTest, ResizeRepaintsEverything) {
  PaintedScreen p;
  p.painter.Resize(30, 100);
  std::string out = p.Paint();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  // The model stays 25 by 80 on the larger terminal, so 2000 blanks are sent and not 3000.
  EXPECT_EQ(Count(out, " "), 25u * 80u) << "the grid only, at the top left";
}

TEST(TerminalPainterTest, GlyphsAsUtf8OrRawCodePage437) {
  struct Case {
    GlyphForm form;
    std::uint8_t byte;
    const char* shown;
  };
  const Case cases[] = {
      {GlyphForm::kUtf8, 0xFA, "\xc2\xb7"}, {GlyphForm::kUtf8, 0x01, "\xe2\x98\xba"},
      {GlyphForm::kUtf8, 0x00, " "},        {GlyphForm::kCp437, 0xFA, "\xfa"},
      {GlyphForm::kCp437, 0xDB, "\xdb"},    {GlyphForm::kCp437, 0x1B, "?"},
      {GlyphForm::kCp437, 0x7F, "?"},       {GlyphForm::kCp437, 0x00, " "},
  };
  for (const Case& c : cases) {
    PaintedScreen p(25, 80, c.form);
    p.screen.ShowChar(c.byte);
    EXPECT_EQ(p.Paint(), c.shown) << int{c.byte};
  }
}

// The line-drawing sets of xterm's terminfo entry (ESC ( 0 in and ESC ( B out,
// which the first paint sends anyway), of the VT100's (SO into the G1 that
// enacs designates) and of one whose way out the first paint does not send.
const LineDrawing kXtermLines = LineDrawingOf("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                                              "\x1b(0", "\x1b(B", nullptr);
const LineDrawing kVt100Lines =
    LineDrawingOf("jjkkllmmnnqqttuuvvwwxx", "\x0e", "\x0f", "\x1b(B\x1b)0");
const LineDrawing kOtherLines =
    LineDrawingOf("jjkkllmmnnqqttuuvvwwxx", "\x1b[11m", "\x1b[10m", nullptr);

std::string ShowAll(PaintedScreen& p, std::string_view bytes) {
  for (const char c : bytes) p.screen.ShowChar(static_cast<std::uint8_t>(c));
  return p.Paint();
}

TEST(TerminalPainterTest, AnAsciiTerminalGetsStandInsOrItsOwnLineDrawingSet) {
  struct Case {
    const char* what;
    LineDrawing lines;
    const char* shown;
  };
  const std::string box = "\xc9\xcd\xbb\xfa\x82\xb3";  // ╔═╗·é│
  const Case cases[] = {
      {"no set", {}, "+-+.e|"},
      {"xterm's set", kXtermLines, "\x1b(0lqk\x1b(B.e\x1b(0x"},
      {"the VT100's set", kVt100Lines, "\x1b(B\x1b)0\x0elqk\x0f.e\x0ex"},
      {"a set without a corner's letter", LineDrawingOf("llqqxx", "\x1b(0", "\x1b(B", nullptr),
       "\x1b(0lq\x1b(B+.e\x1b(0x"},
  };
  for (const Case& c : cases) {
    PaintedScreen p(25, 80, GlyphForm::kAscii, {}, c.lines);
    EXPECT_EQ(ShowAll(p, box), c.shown) << c.what;
  }
}

TEST(TerminalPainterTest, TheLineDrawingSetIsLeftWhenTheTerminalIsGivenBack) {
  for (const LineDrawing* lines : {&kXtermLines, &kVt100Lines, &kOtherLines}) {
    PaintedScreen p(25, 80, GlyphForm::kAscii, {}, *lines);
    // The first paint leaves the set once, in what it sends anyway or after it.
    EXPECT_EQ(Count(p.first, lines->leave), 1u) << lines->leave;
    EXPECT_NE(p.painter.GiveBackBytes().find(lines->leave), std::string::npos);
    ShowAll(p, "\xc4");
    std::string out;
    p.painter.GiveBack(out);
    EXPECT_NE(out.find(lines->leave), std::string::npos) << out;
    // Given back out of the set, the next give-back need not leave it again.
    ShowAll(p, "a");
    out.clear();
    p.painter.GiveBack(out);
    EXPECT_EQ(out.find(lines->leave), std::string::npos) << out;
  }
  PaintedScreen plain(25, 80, GlyphForm::kAscii);
  EXPECT_EQ(plain.painter.GiveBackBytes(), "\x1b[0m\x1b[r\x1b[?7h\x1b[H\x1b[?25h");
}

// A command may have changed the character sets: after it the set is made the
// one to enter again, and left before a plain glyph.
TEST(TerminalPainterTest, AfterACommandTheLineDrawingSetIsKnownNoMore) {
  PaintedScreen p(25, 80, GlyphForm::kAscii, {}, kVt100Lines);
  EXPECT_EQ(ShowAll(p, "\xc4"), "\x1b(B\x1b)0\x0eq");
  std::string out;
  p.painter.GiveBack(out);
  p.painter.AfterCommand(1, 2);
  p.screen.ReclaimScreen(1, 2);
  EXPECT_NE(ShowAll(p, "\xc4").find("\x1b(B\x1b)0\x0eq"), std::string::npos);
  p.painter.GiveBack(out);
  p.painter.AfterCommand(1, 3);
  p.screen.ReclaimScreen(1, 3);
  EXPECT_NE(ShowAll(p, "a").find("\x0f"
                                 "a"),
            std::string::npos);
}

// Cells passed over are written again only where that keeps the set as it is.
TEST(TerminalPainterTest, AMoveOverALineGlyphNeitherEntersNorLeavesTheSet) {
  PaintedScreen p(25, 80, GlyphForm::kAscii, {}, kXtermLines);
  ShowAll(p,
          "a\xc4"
          "bc");
  p.screen.PlaceCursor(1, 1);
  p.screen.ShowChar('x');
  p.screen.PlaceCursor(1, 4);
  p.screen.ShowChar('y');
  const std::string out = p.Paint();
  EXPECT_EQ(out.find("\x1b(0"), std::string::npos) << out;
  EXPECT_NE(out.find("x\x1b[2Cy"), std::string::npos) << out;
}

// The four flags are, in order: erasing in the current background (bce), erase characters (ECH),
// insert characters (ICH) and delete characters (DCH).
constexpr TerminalAbilities kXterm{true, true, true, true};
constexpr TerminalAbilities kScreenTerm{false, false, true, true};

TEST(TerminalPainterTest, WithBceTheFirstPaintClearsInTheGridsColours) {
  PaintedScreen p(25, 80, GlyphForm::kUtf8, kXterm);
  EXPECT_EQ(Count(p.first, "\x1b[2J"), 1u);
  EXPECT_NE(p.first.find("\x1b[37;40m\x1b[2J"), std::string::npos) << "black set, then erased";
  EXPECT_EQ(Count(p.first, " "), 0u) << "no blank written";
  // A clear in another colour is one erase too.
  p.screen.SetColour(15, 1);
  p.screen.ClearScreen();
  EXPECT_EQ(p.Paint(), "\x1b[97;44m\x1b[2J");
}

TEST(TerminalPainterTest, BlanksToTheRowsEndAreErasedWhereTheTerminalHasBce) {
  struct Case {
    TerminalAbilities abilities;
    const char* expected;
  };
  const std::string wide = std::string(78, ' ');
  const Case cases[] = {
      {kXterm, "\rab\x1b[K\x1b[77C"},
      {kScreenTerm, nullptr},  // no bce: the blanks are written
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    PaintedScreen p(25, 80, GlyphForm::kUtf8, c.abilities);
    p.screen.LocateCursor(5, 1);
    p.screen.PrintText(std::string(80, 'x'));
    p.Paint();
    p.screen.LocateCursor(5, 1);
    p.screen.PrintText("ab" + wide);
    const std::string out = p.Paint();
    if (c.expected != nullptr) {
      EXPECT_EQ(out, c.expected);
    } else {
      EXPECT_EQ(out, "\rab" + wide) << "and the cursor stays in the last column";
    }
  }
}

TEST(TerminalPainterTest, InsertAndDeleteInsideARow) {
  const std::string line = "the quick brown fox jumps over the lazy dog";
  struct Case {
    TerminalAbilities abilities;
    bool insert;
    const char* expected;
  };
  const Case cases[] = {
      {kXterm, true, "\x1b[39D\x1b[@X\x1b[D"},
      {kXterm, false, "\x1b[39D\x1b[P"},
      {kScreenTerm, true, "\x1b[39D\x1b[@X\x1b[D"},
      // The blank coming in at the row's end is in the default colours: written.
      {kScreenTerm, false, "\x1b[39D\x1b[P\x1b[75C \x1b[75D"},
  };
  for (const Case& c : cases) {
    PaintedScreen p(25, 80, GlyphForm::kUtf8, c.abilities);
    p.screen.LocateCursor(3, 1);
    p.screen.PrintText(line);
    p.Paint();
    const std::string edited = c.insert ? line.substr(0, 4) + "X" + line.substr(4)
                                        : line.substr(0, 4) + line.substr(5) + " ";
    p.screen.LocateCursor(3, 1);
    p.screen.PrintText(edited);
    p.screen.LocateCursor(3, 5);
    EXPECT_EQ(p.Paint(), c.expected) << c.insert;
  }
}

// Each ability is used only where the terminal has it, whatever else it has.
TEST(TerminalPainterTest, EachAbilityOnItsOwn) {
  struct Case {
    const char* name;
    TerminalAbilities abilities;
    char absent;   // the final of a sequence the terminal must never get
    char present;  // one that the same edits do use
  };
  const Case cases[] = {
      {"DCH without ICH", {true, true, false, true}, '@', 'P'},
      {"ICH without DCH (rxvt)", {true, false, true, false}, 'P', '@'},
      {"no ECH", {true, false, true, true}, 'X', 'P'},
      {"ECH", {true, true, true, true}, '\0', 'X'},
  };
  const std::string line = "the quick brown fox jumps over the lazy dog";
  for (const Case& c : cases) {
    PaintedScreen p(25, 80, GlyphForm::kUtf8, c.abilities);
    std::string sent;
    // Inserts and deletes at a few places, and blanks inside the row.
    for (int at : {5, 11, 17}) {
      p.screen.LocateCursor(3, 1);
      p.screen.PrintText(line);
      sent += p.Paint();
      p.screen.LocateCursor(3, 1);
      p.screen.PrintText(line.substr(0, at) + "XY" + line.substr(at));
      sent += p.Paint();
      p.screen.LocateCursor(3, 1);
      p.screen.PrintText(line.substr(0, at) + line.substr(at + 2) + "  ");
      sent += p.Paint();
      p.screen.LocateCursor(3, at);
      p.screen.PrintText(std::string(12, ' '));
      sent += p.Paint();
    }
    std::string finals;
    for (std::size_t i = sent.find("\x1b["); i != std::string::npos;
         i = sent.find("\x1b[", i + 1)) {
      std::size_t end = sent.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos) finals += sent[end];
    }
    if (c.absent != '\0') {
      EXPECT_EQ(finals.find(c.absent), std::string::npos) << c.name << ": " << sent;
    }
    EXPECT_NE(finals.find(c.present), std::string::npos) << c.name << ": " << sent;
  }
}

// Both runs move from row 1, column 2 to row 2, column 1. The carriage return may be dropped only
// when the tty's output processing supplies it; otherwise the b would land in column 2.
TEST(TerminalPainterTest, LineEndIsLineFeedAloneWhereTheTtyAddsTheCarriageReturn) {
  for (bool returns : {false, true}) {
    PaintedScreen p;
    p.painter.SetLineFeedReturns(returns);
    p.screen.PrintText("a");
    p.screen.LocateCursor(2, 1);
    p.screen.PrintText("b");
    EXPECT_EQ(p.Paint(), returns ? "a\nb" : "a\r\nb");
  }
}

}  // namespace
}  // namespace yg
