// Random runs of screen operations, painted and fed to a terminal emulator:
// after every flush the emulator must show what the model holds, cell for cell
// (glyph, colours, blink), with the cursor where the model has it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/virtual_terminal.h"
#include "screen/screen.h"
#include "screen/terminal_painter.h"
#include "support/cp437_glyph.h"
#include "support/temp_folder.h"
#include "text/glyph_form.h"

namespace yg::e2e {
namespace {

// The terminals painted for: what the painter is told, how the emulator blanks
// cells, whether the tty turns LF into CR LF on the way, and the glyphs' form
// with the terminal's line-drawing set (both emulators read UTF-8).
struct TerminalKind {
  const char* name;
  TerminalAbilities abilities;
  BlankColour blanks;
  bool lineFeedReturns;
  GlyphForm form = GlyphForm::kUtf8;
  LineDrawing lines = {};
};

const TerminalKind kXterm{"xterm", {true, true, true, true}, BlankColour::kBackground, true};
const TerminalKind kScreen{"screen", {false, false, true, true}, BlankColour::kDefault, false};
const TerminalKind kVt100{"vt100", {}, BlankColour::kDefault, true};
// A locale of another 8-bit set: ASCII alone, the lines in the set of xterm's
// entry (ESC ( 0), of the VT100's (SO into a G1 that enacs designates), or in
// stand-ins where the entry has none.
const TerminalKind kXtermAscii{"xterm_ascii",
                               {true, true, true, true},
                               BlankColour::kBackground,
                               true,
                               GlyphForm::kAscii,
                               LineDrawingOf("``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                                             "\x1b(0", "\x1b(B", nullptr)};
const TerminalKind kVt100Ascii{"vt100_ascii",
                               {},
                               BlankColour::kDefault,
                               true,
                               GlyphForm::kAscii,
                               LineDrawingOf("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                                             "\x0e", "\x0f", "\x1b(B\x1b)0")};
const TerminalKind kScreenAsciiNoLines{"screen_ascii_no_lines",
                                       {false, false, true, true},
                                       BlankColour::kDefault,
                                       false,
                                       GlyphForm::kAscii};

// What the VT100's line-drawing set shows for a letter, as the emulators have it.
char32_t LineDrawingGlyph(char letter) {
  switch (letter) {
    case 'j':
      return U'\u2518';
    case 'k':
      return U'\u2510';
    case 'l':
      return U'\u250C';
    case 'm':
      return U'\u2514';
    case 'n':
      return U'\u253C';
    case 'q':
      return U'\u2500';
    case 't':
      return U'\u251C';
    case 'u':
      return U'\u2524';
    case 'v':
      return U'\u2534';
    case 'w':
      return U'\u252C';
    default:
      return U'\u2502';
  }
}

class RandomRun {
 public:
  RandomRun(unsigned seed, int termRows, int termCols, const TerminalKind& kind = kXterm)
      : random_(seed),
        term_(termRows, termCols, kind.blanks),
        painter_(termRows, termCols, kind.form, kind.abilities, kind.lines),
        kind_(kind),
        lineFeedReturns_(kind.lineFeedReturns) {
    painter_.SetLineFeedReturns(lineFeedReturns_);
    screen_.OpenScreen(Pick(1, 25), Pick(1, 80), false);
    // The first screen operation takes the terminal over.
    std::string text = RandomText();
    log_ << "PrintText(" << text.size() << ") ";
    screen_.PrintText(text);
  }

  // Returns the first difference found, or "" when every flush matched.
  std::string Run(int operations) {
    for (int i = 0; i < operations; ++i) {
      if (std::string diff = Operate(); !diff.empty()) return diff;
      // Only about one operation in four is followed by a flush, so the painter mostly gets the
      // changes of several operations at once.
      if (Pick(0, 3) == 0) {
        if (std::string diff = FlushAndCompare(); !diff.empty()) return diff;
      }
    }
    // Covers the operations since the last flush, so none goes unchecked.
    return FlushAndCompare();
  }

  // After the end: what the user's shell gets.
  void GiveBack() {
    std::string out;
    // Takes whatever is still pending along with the closing bytes. Its bells are not added to
    // bells_, so no Compare belongs after this.
    painter_.Finish(screen_, screen_.TakePending(), out);
    Send(out);
  }
  const VirtualTerminal& terminal() const { return term_; }
  const Screen& screen() const { return screen_; }
  std::string Log() const { return log_.str(); }

 private:
  // Both ends are included. Every call moves the generator on, so adding or removing one changes
  // the rest of the run for every seed.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  std::string RandomText() {
    std::string text;
    // One text in four has 60 to 120 characters and can run past column 80; the others have 0 to
    // 12, the empty text included.
    int length = Pick(0, 3) == 0 ? Pick(60, 120) : Pick(0, 12);
    for (int i = 0; i < length; ++i) {
      switch (Pick(0, 9)) {
        case 0:
          text += static_cast<char>(Pick(0x00, 0x1F));  // acted on or shown
          break;
        case 1:
          text += static_cast<char>(Pick(0x7F, 0xFF));
          break;
        default:
          text += static_cast<char>(Pick(0x20, 0x7E));
          break;
      }
    }
    return text;
  }

  // Returns the first difference of a flush the operation needs in its middle.
  std::string Operate() {
    // The weights lie in the case labels: of 15 values, PrintText has three, PrintLine two and the
    // others one each. A new case needs a higher upper limit here, or it takes the place of the
    // bell in default.
    switch (Pick(0, 14)) {
      case 0:
      case 1:
      case 2: {
        std::string text = RandomText();
        log_ << "PrintText(" << text.size() << ") ";
        screen_.PrintText(text);
        break;
      }
      case 3:
      case 4: {
        std::string text = RandomText();
        log_ << "PrintLine(" << text.size() << ") ";
        screen_.PrintLine(text);
        break;
      }
      case 5: {
        // Foregrounds from 16 up ask for blinking; ShiftCells adds 16 in the same way.
        int fg = Pick(0, 31);
        int bg = Pick(0, 15);
        log_ << "SetColour(" << fg << "," << bg << ") ";
        screen_.SetColour(fg, bg);
        break;
      }
      case 6: {
        // Row 25 is left out while the function key line occupies it.
        int row = Pick(1, screen_.functionKeyLineShown() ? 24 : 25);
        int col = Pick(1, 80);
        log_ << "LocateCursor(" << row << "," << col << ") ";
        screen_.LocateCursor(row, col);
        break;
      }
      case 7:
        // With this second draw a clear comes about once in 60 operations, so the screen has time
        // to fill up.
        if (Pick(0, 3) == 0) {
          log_ << "ClearScreen ";
          screen_.ClearScreen();
        }
        break;
      case 8: {
        auto byte = static_cast<std::uint8_t>(Pick(0, 255));
        // As an int, since the stream would write a std::uint8_t as a character.
        log_ << "ShowChar(" << int{byte} << ") ";
        screen_.ShowChar(byte);
        break;
      }
      case 9: {
        bool shown = Pick(0, 1) == 1;
        log_ << "FunctionKeyLine(" << shown << ") ";
        screen_.SetFunctionKeyLine(shown);
        break;
      }
      case 10: {
        bool visible = Pick(0, 1) == 1;
        auto shape = Pick(0, 1) == 1 ? CursorShape::kHalfBlock : CursorShape::kUnderline;
        log_ << "Cursor(" << visible << "," << static_cast<int>(shape) << ") ";
        screen_.SetCursorVisible(visible);
        screen_.SetCursorShape(shape);
        break;
      }
      case 11: {
        // Up to 30 lines are more than the screen's 25 rows, so everything on it can scroll away
        // between two flushes.
        int lines = Pick(1, 30);
        log_ << "Lines(" << lines << ") ";
        for (int i = 0; i < lines; ++i) screen_.PrintLine(RandomText().substr(0, 70));
        break;
      }
      case 12:
        // This one flushes by itself, so its difference has to be passed on to Run.
        return ScrollThenWriteLastRow();
      case 13:
        ShiftCells();
        break;
      default:
        log_ << "PrintText(\\a) ";
        screen_.PrintText("\a");
        break;
    }
    return "";
  }

  // What a line editor does: the rest of a row moved right by a few cells for
  // an insert, new ones in the gap, or left for a delete, blanks coming in.
  void ShiftCells() {
    const int row = Pick(1, screen_.functionKeyLineShown() ? 24 : 25);
    const int col = Pick(1, 78);
    // Positive is an insert, negative a delete.
    const int by = Pick(0, 1) == 0 ? Pick(1, 3) : -Pick(1, 3);
    log_ << "Shift(" << row << "," << col << "," << by << ") ";
    // A copy of the whole row, because put overwrites cells that later columns still have to be
    // taken from.
    std::vector<Cell> cells;
    for (int c = 1; c <= 80; ++c) cells.push_back(screen_.At(row, c));
    auto put = [this, row](int c, const Cell& cell) {
      // Turns a stored attribute back into SetColour's numbers: 0x9E becomes foreground 14 + 16 =
      // 30 and background 1. The colour and the cursor stay changed in the model afterwards.
      screen_.SetColour((cell.attr & 0x0F) + ((cell.attr & 0x80) != 0 ? 16 : 0),
                        (cell.attr >> 4) & 0x07);
      screen_.PlaceCursor(row, c);
      screen_.ShowChar(cell.ch);
    };
    for (int c = col; c <= 80; ++c) {
      // An insert of 2 at column 10 fills 10 and 11 with new characters, as 8 and 9 lie before
      // col, and column 12 gets the old 10. A delete of 2 gives column 10 the old 12, and 79 and
      // 80 find nothing at 81 and 82.
      const int from = c - by;
      Cell cell = from >= col && from <= 80
                      ? cells[static_cast<std::size_t>(from - 1)]
                      : Cell{static_cast<std::uint8_t>(Pick(0x20, 0x7E)), screen_.attribute()};
      if (by < 0 && from > 80) cell.ch = ' ';
      put(c, cell);
    }
  }

  // The window scrolls (which narrows the terminal's scroll region), the cursor
  // is shown somewhere on the window's last row, then the fixed last row changes
  // below it: the painter must get there past the region's bottom margin.
  std::string ScrollThenWriteLastRow() {
    const int col = Pick(1, 80);
    const int lines = Pick(1, 3);
    log_ << "ScrollThenLastRow(" << col << "," << lines << ") ";
    screen_.LocateCursor(screen_.windowBottom(), col);
    for (int i = 0; i < lines; ++i) screen_.PrintLine(RandomText().substr(0, 70));
    screen_.LocateCursor(screen_.windowBottom(), col);
    // This flush leaves the terminal's cursor on the window's last row; without it the change
    // below would be painted together with the scroll and the case would not arise.
    if (std::string diff = FlushAndCompare(); !diff.empty()) return diff;
    if (Pick(0, 1) == 0) {
      screen_.SetFunctionKeyLine(!screen_.functionKeyLineShown());
    } else {
      // With the function key line off, the last row can be written like any other.
      screen_.SetFunctionKeyLine(false);
      screen_.LocateCursor(screen_.rows(), col);
      screen_.SetColour(Pick(0, 31), Pick(0, 15));
      screen_.PrintText("#");
    }
    return FlushAndCompare();
  }

  std::string FlushAndCompare() {
    log_ << "| ";
    Screen::Pending pending = screen_.TakePending();
    // Added up over the run, because the emulator's count is a total too. It must happen before
    // Compare.
    bells_ += pending.bells;
    std::string out;
    painter_.Paint(screen_, pending, out);
    Send(out);
    return Compare();
  }

  // Through the tty's output processing to the terminal.
  void Send(const std::string& out) {
    if (kind_.form == GlyphForm::kAscii && eightBit_.empty()) {
      for (const char ch : out) {
        if (static_cast<unsigned char>(ch) > 0x7F) eightBit_ = "a byte over 0x7F was sent";
      }
    }
    std::string wire;
    for (char ch : out) {
      if (ch == '\n' && lineFeedReturns_) wire += '\r';
      wire += ch;
    }
    term_.Feed(wire);
    if (recording_) {
      chunks_.push_back(wire);
      looks_.push_back(ModelLooks());
    }
  }

 public:
  // Keeps each flush's bytes and what the terminal must then show, in the
  // second emulator's form (see xterm_js/replay.js).
  void Record() { recording_ = true; }
  const std::vector<std::string>& chunks() const { return chunks_; }
  const std::vector<std::string>& looks() const { return looks_; }

 private:
  // Writes the cursor as "row,col", then each cell row by row as glyph in hex, foreground,
  // background and blink: a steady A in 15 on 1 is "41:15:1:0". The cursor is held inside a
  // terminal smaller than the model.
  std::string ModelLooks() const {
    std::ostringstream out;
    out << std::min(screen_.row(), term_.rows()) << ","
        << std::min(screen_.shownCol(), term_.cols());
    for (int r = 1; r <= term_.rows(); ++r) {
      for (int c = 1; c <= term_.cols(); ++c) {
        const CellLook look = ModelAt(r, c);
        out << " " << std::hex << static_cast<unsigned>(look.glyph) << std::dec << ":" << look.fg
            << ":" << look.bg << ":" << (look.blink ? 1 : 0);
      }
    }
    return out.str();
  }

  CellLook ModelAt(int r, int c) const {
    if (r > screen_.rows() || c > screen_.cols()) return CellLook{};
    const Cell& cell = screen_.At(r, c);
    return CellLook{GlyphShown(cell.ch), cell.attr & 0x0F, (cell.attr >> 4) & 0x07,
                    (cell.attr & 0x80) != 0};
  }

  // The glyph the terminal shows for a byte of the model in the kind's form.
  char32_t GlyphShown(std::uint8_t ch) const {
    if (kind_.form == GlyphForm::kUtf8) return testing::Cp437Glyph(ch);
    const char letter = LineDrawingLetter(ch);
    if (letter != 0 && kind_.lines.Shown(letter) != 0) return LineDrawingGlyph(letter);
    return static_cast<unsigned char>(GlyphOf(ch, kind_.form)[0]);
  }

  std::string Compare() const {
    if (!eightBit_.empty()) return eightBit_;
    std::ostringstream diff;
    const int rows = term_.rows();
    const int cols = term_.cols();
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        const CellLook model = ModelAt(r, c);  // outside the grid: the terminal's own blank
        CellLook shown = term_.LookAt(r, c);
        if (shown != model) {
          diff << "cell " << r << "," << c << ": shown " << Describe(shown) << ", model "
               << Describe(model);
          return diff.str();
        }
      }
    }
    int row = std::min(screen_.row(), rows);
    int col = std::min(screen_.shownCol(), cols);
    if (term_.cursorRow() != row || term_.cursorCol() != col) {
      diff << "cursor at " << term_.cursorRow() << "," << term_.cursorCol() << ", model " << row
           << "," << col;
    } else if (term_.cursorVisible() != screen_.cursorVisible()) {
      diff << "cursor visible " << term_.cursorVisible() << ", model " << screen_.cursorVisible();
    } else if (screen_.cursorVisible() &&
               (term_.cursorShape() == TerminalCursorShape::kUnderline) !=
                   (screen_.cursorShape() == CursorShape::kUnderline)) {
      diff << "cursor shape differs";
    } else if (term_.bells() != bells_) {
      diff << "bells " << term_.bells() << ", model " << bells_;
    }
    return diff.str();
  }

  static std::string Describe(const CellLook& look) {
    std::ostringstream out;
    out << "U+" << std::hex << static_cast<unsigned>(look.glyph) << std::dec << " fg " << look.fg
        << " bg " << look.bg << (look.blink ? " blinking" : "");
    return out.str();
  }

  std::mt19937 random_;
  VirtualTerminal term_;
  TerminalPainter painter_;
  const TerminalKind& kind_;
  bool lineFeedReturns_;
  std::string eightBit_;
  bool recording_ = false;
  std::vector<std::string> chunks_;
  std::vector<std::string> looks_;
  Screen screen_;
  // Bells of all flushes so far, as the model gave them out.
  int bells_ = 0;
  std::ostringstream log_;
};

struct PropertyCase {
  int rows, cols;
  const TerminalKind* kind;
  // GoogleTest finds this function by the argument's type and uses it to print the case in its
  // messages.
  friend void PrintTo(const PropertyCase& c, std::ostream* os) {
    *os << c.kind->name << " " << c.rows << "x" << c.cols;
  }
};

class PainterPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(PainterPropertyTest, TerminalShowsTheModelAfterEveryFlush) {
  const PropertyCase size = GetParam();
  for (unsigned seed = 1; seed <= 75; ++seed) {
    // The size is part of the seed: seed 1 on 25x80 is 7919 + 25080 = 32999. The kind is not, so
    // all three kinds are put through the same operations.
    RandomRun run(seed * 7919u + static_cast<unsigned>(size.rows * 1000 + size.cols), size.rows,
                  size.cols, *size.kind);
    std::string diff = run.Run(60);
    ASSERT_EQ(diff, "") << "seed " << seed << " on " << size.rows << "x" << size.cols << " "
                        << size.kind->name << "\n"
                        << run.Log() << "\nterminal:\n"
                        << run.terminal().Dump();
    run.GiveBack();
    const VirtualTerminal& t = run.terminal();
    // Whatever modes the run ended in, the terminal must come back with autowrap on, the scroll
    // region over all rows and the cursor visible, even if the model had hidden it.
    EXPECT_TRUE(t.ProbeAutowrap()) << "seed " << seed;
    EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, size.rows})) << "seed " << seed;
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.cursorRow(), std::min(run.screen().row(), size.rows));
    EXPECT_EQ(t.cursorCol(), std::min(run.screen().shownCol(), size.cols));
  }
}

// The same random runs shown by xterm.js (headless, run with node): an
// emulator written apart from libvterm, which keeps the margins and erases in
// the background colour by itself.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended into the other bits. Three bytes
    // become four digits; a short last group is filled with "=", so "Ma" gives "TWE=".
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// A blank's foreground cannot be seen, and xterm.js erases in the default one
// (libvterm and xterm keep the one set): it is left out of the comparison.
std::string WithoutBlanksForeground(const std::string& looks) {
  std::istringstream in(looks);
  std::string out;
  std::string token;
  while (in >> token) {
    // "20:7:1:0" becomes "20:*:1:0". The colon in the prefix keeps longer glyph codes out, and the
    // cursor's token has a comma there, so it stays as it is.
    if (token.rfind("20:", 0) == 0) token = "20:*" + token.substr(token.find(':', 3));
    out += token + " ";
  }
  return out;
}

TEST(PainterSecondEmulator, XtermJsShowsTheModelAfterEveryFlush) {
  const std::string dir = std::string(YULEGRAM_SOURCE_DIR) + "/tests/e2e/xterm_js";
  if (access((dir + "/node_modules/@xterm/headless/package.json").c_str(), R_OK) != 0 ||
      std::system("node --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs node and npm ci in " << dir << " (scripts/check.sh does it)";
  }
  testing::TempFolder temp;
  std::string input;
  std::vector<std::string> expected;
  std::vector<std::string> logs;
  for (auto [rows, cols] : {std::pair{25, 80}, {24, 80}, {20, 60}, {30, 100}}) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
      // Every other run in ASCII with the line-drawing set.
      RandomRun run(seed * 104729u + static_cast<unsigned>(rows * 1000 + cols), rows, cols,
                    seed % 2 == 0 ? kXtermAscii : kXterm);
      run.Record();
      ASSERT_EQ(run.Run(60), "") << "libvterm first";
      input += "# " + std::to_string(rows) + " " + std::to_string(cols) + "\n";
      for (const std::string& chunk : run.chunks()) {
        input += (chunk.empty() ? "." : Base64(chunk)) + "\n";
      }
      for (const std::string& look : run.looks()) {
        expected.push_back(look);
        logs.push_back("seed " + std::to_string(seed) + " on " + std::to_string(rows) + "x" +
                       std::to_string(cols) + ": " + run.Log());
      }
    }
  }
  temp.Write("chunks", input);
  const std::string command =
      "node " + dir + "/replay.js < " + temp.File("chunks") + " > " + temp.File("shown");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::istringstream shown(temp.Read("shown"));
  std::string line;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(std::getline(shown, line)) << "flush " << i;
    line = WithoutBlanksForeground(line);
    const std::string model = WithoutBlanksForeground(expected[i]);
    if (line == model) continue;
    std::istringstream a(line);
    std::istringstream b(model);
    std::string x;
    std::string y;
    int cell = -1;
    while (a >> x && b >> y && x == y) ++cell;
    FAIL() << "flush " << i << ", cell " << cell << " (row-major; the first is the cursor): "
           << "xterm.js " << x << ", model " << y << "\n"
           << logs[i];
  }
}

std::vector<PropertyCase> Cases() {
  std::vector<PropertyCase> cases;
  for (const TerminalKind* kind :
       {&kXterm, &kScreen, &kVt100, &kXtermAscii, &kVt100Ascii, &kScreenAsciiNoLines}) {
    for (auto [rows, cols] : {std::pair{25, 80}, {24, 80}, {20, 60}, {30, 100}}) {
      cases.push_back(PropertyCase{rows, cols, kind});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Terminals, PainterPropertyTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PropertyCase>& info) {
                           // Only letters, digits and underscores may stand in a test name, hence
                           // "xterm_25x80". Each name must also be unique.
                           return std::string(info.param.kind->name) + "_" +
                                  std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.cols);
                         });

}  // namespace
}  // namespace yg::e2e
