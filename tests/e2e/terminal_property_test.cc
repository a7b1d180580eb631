// Random runs of screen operations, painted and fed to a terminal emulator:
// after every flush the emulator must show what the model holds, cell for cell
// (glyph, colours, blink), with the cursor where the model has it.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/screen.h"
#include "console/terminal_painter.h"
#include "harness/virtual_terminal.h"

namespace yg::e2e {
namespace {

class RandomRun {
 public:
  RandomRun(unsigned seed, int termRows, int termCols)
      : random_(seed), term_(termRows, termCols), painter_(termRows, termCols) {
    screen_.OpenScreen(Pick(1, 25), Pick(1, 80), false);
    // The first screen operation takes the terminal over.
    std::string text = RandomText();
    log_ << "PrintText(" << text.size() << ") ";
    screen_.PrintText(text);
  }

  // Returns the first difference found, or "" when every flush matched.
  std::string Run(int operations) {
    for (int i = 0; i < operations; ++i) {
      Operate();
      if (Pick(0, 3) == 0) {
        if (std::string diff = FlushAndCompare(); !diff.empty()) return diff;
      }
    }
    return FlushAndCompare();
  }

  // After the end: what the user's shell gets.
  void GiveBack() {
    std::string out;
    painter_.GiveBack(out);
    term_.Feed(out);
  }
  const VirtualTerminal& terminal() const { return term_; }
  const Screen& screen() const { return screen_; }
  std::string Log() const { return log_.str(); }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  std::string RandomText() {
    std::string text;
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

  void Operate() {
    switch (Pick(0, 12)) {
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
        int fg = Pick(0, 31);
        int bg = Pick(0, 15);
        log_ << "SetColour(" << fg << "," << bg << ") ";
        screen_.SetColour(fg, bg);
        break;
      }
      case 6: {
        int row = Pick(1, screen_.functionKeyLineShown() ? 24 : 25);
        int col = Pick(1, 80);
        log_ << "LocateCursor(" << row << "," << col << ") ";
        screen_.LocateCursor(row, col);
        break;
      }
      case 7:
        if (Pick(0, 3) == 0) {
          log_ << "ClearScreen ";
          screen_.ClearScreen();
        }
        break;
      case 8: {
        auto byte = static_cast<std::uint8_t>(Pick(0, 255));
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
        int lines = Pick(1, 30);
        log_ << "Lines(" << lines << ") ";
        for (int i = 0; i < lines; ++i) screen_.PrintLine(RandomText().substr(0, 70));
        break;
      }
      default:
        log_ << "PrintText(\\a) ";
        screen_.PrintText("\a");
        break;
    }
  }

  std::string FlushAndCompare() {
    log_ << "| ";
    Screen::Pending pending = screen_.TakePending();
    bells_ += pending.bells;
    std::string out;
    painter_.Paint(screen_, pending, out);
    term_.Feed(out);
    return Compare();
  }

  std::string Compare() const {
    std::ostringstream diff;
    const int rows = term_.rows();
    const int cols = term_.cols();
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        bool inGrid = r <= screen_.rows() && c <= screen_.cols();
        CellLook model;  // outside the grid: blank in the terminal's own colours
        if (inGrid) {
          const Cell& cell = screen_.At(r, c);
          model = CellLook{Cp437ToUnicode(cell.ch), cell.attr & 0x0F, (cell.attr >> 4) & 0x07,
                           (cell.attr & 0x80) != 0};
        }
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
  Screen screen_;
  int bells_ = 0;
  std::ostringstream log_;
};

struct TerminalSize {
  int rows, cols;
  friend void PrintTo(const TerminalSize& s, std::ostream* os) { *os << s.rows << "x" << s.cols; }
};

class PainterPropertyTest : public testing::TestWithParam<TerminalSize> {};

TEST_P(PainterPropertyTest, TerminalShowsTheModelAfterEveryFlush) {
  const TerminalSize size = GetParam();
  for (unsigned seed = 1; seed <= 75; ++seed) {
    RandomRun run(seed * 7919u + static_cast<unsigned>(size.rows * 1000 + size.cols), size.rows,
                  size.cols);
    std::string diff = run.Run(60);
    ASSERT_EQ(diff, "") << "seed " << seed << " on " << size.rows << "x" << size.cols << "\n"
                        << run.Log() << "\nterminal:\n"
                        << run.terminal().Dump();
    run.GiveBack();
    const VirtualTerminal& t = run.terminal();
    EXPECT_TRUE(t.ProbeAutowrap()) << "seed " << seed;
    EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, size.rows})) << "seed " << seed;
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_EQ(t.cursorRow(), std::min(run.screen().row(), size.rows));
    EXPECT_EQ(t.cursorCol(), std::min(run.screen().shownCol(), size.cols));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PainterPropertyTest,
                         testing::Values(TerminalSize{25, 80}, TerminalSize{24, 80},
                                         TerminalSize{20, 60}, TerminalSize{30, 100}),
                         [](const testing::TestParamInfo<TerminalSize>& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.cols);
                         });

}  // namespace
}  // namespace yg::e2e
