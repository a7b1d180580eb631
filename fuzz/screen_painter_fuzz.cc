// The screen model and the painter together: random texts printed, cursor
// moves, colours, window scrolls and shifted rows, the painted bytes fed to a
// terminal emulator (libvterm, with the margins and blanking of real
// terminals), which must then show the model's cells and cursor after every
// flush, and be handed back whole at the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness/virtual_terminal.h"
#include "screen/screen.h"
#include "screen/terminal_painter.h"
#include "support/cp437_glyph.h"

namespace {

using yg::e2e::BlankColour;
using yg::e2e::VirtualTerminal;

// Hands out the fuzz data byte by byte as choices and text. It borrows the buffer, so the data
// must outlive it.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  // Gives 0 to modulo - 1, and 0 once the data runs out, so an operation cut short still gets
  // values in range. The modulo must not be zero.
  int Next(int modulo) { return at_ < size_ ? data_[at_++] % modulo : 0; }
  // The first byte picks the length, the next ones are the text, unfiltered. With maxLength 100, a
  // byte of 205 gives 205 % 101 = 3 characters, or fewer if the data ends first.
  std::string Text(int maxLength) {
    std::string text;
    for (int n = Next(maxLength + 1); n > 0 && !empty(); --n) {
      text += static_cast<char>(data_[at_++]);
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What the painter is told and how the emulator behaves must agree within one entry, or the
// comparison fails for a correct painter.
struct Kind {
  yg::TerminalAbilities abilities;
  BlankColour blanks;
  bool lineFeedReturns;
};
constexpr Kind kKinds[4] = {
    {{true, true, true, true}, BlankColour::kBackground, true},
    {{true, false, true, false}, BlankColour::kBackground, false},  // rxvt
    {{false, false, true, true}, BlankColour::kDefault, false},     // screen, tmux
    {{}, BlankColour::kDefault, true},                              // vt100
};
constexpr int kSizes[4][2] = {{25, 80}, {24, 80}, {20, 60}, {30, 100}};

class Run {
 public:
  // Bits 0 and 1 of setup pick the terminal kind, bits 2 and 3 its size; the rest are ignored.
  // Setup 6 gives kind 2 on 24 by 80.
  Run(int setup)
      : kind_(kKinds[setup & 3]),
        rows_(kSizes[(setup >> 2) & 3][0]),
        cols_(kSizes[(setup >> 2) & 3][1]),
        term_(rows_, cols_, kind_.blanks),
        painter_(rows_, cols_, yg::GlyphForm::kUtf8, kind_.abilities) {
    painter_.SetLineFeedReturns(kind_.lineFeedReturns);
  }

  void Operate(Input& in) {
    switch (in.Next(12)) {
      case 0:
        screen_.PrintText(in.Text(100));
        break;
      case 1:
        screen_.PrintLine(in.Text(80));
        break;
      case 2:
        screen_.SetColour(in.Next(32), in.Next(16));
        break;
      case 3:
        // Row 25 is left out while the function key line is shown.
        screen_.LocateCursor(1 + in.Next(screen_.functionKeyLineShown() ? 24 : 25),
                             1 + in.Next(80));
        break;
      case 4:
        screen_.ClearScreen();
        break;
      case 5:
        screen_.ShowChar(static_cast<std::uint8_t>(in.Next(256)));
        break;
      case 6:
        screen_.SetFunctionKeyLine(in.Next(2) == 1);
        break;
      case 7:
        screen_.SetCursorVisible(in.Next(2) == 1);
        screen_.SetCursorShape(in.Next(2) == 1 ? yg::CursorShape::kHalfBlock
                                               : yg::CursorShape::kUnderline);
        break;
      case 8:
        // Up to 29 lines, more than the 25 rows, so one operation can scroll the whole window
        // between two flushes.
        for (int n = in.Next(30); n > 0; --n) screen_.PrintLine(in.Text(8));
        break;
      case 9:
        Shift(in);
        break;
      case 10:
        Flush();
        break;
      default:
        screen_.PrintText("\a");
        break;
    }
  }

  // What a line editor does to a row: its rest moved right or left.
  void Shift(Input& in) {
    const int row = 1 + in.Next(screen_.functionKeyLineShown() ? 24 : 25);
    const int col = 1 + in.Next(78);
    const int by = in.Next(2) == 0 ? 1 + in.Next(4) : -1 - in.Next(4);
    yg::Cell cells[81];
    // The row is copied first, because a shift to the right would otherwise read cells it has
    // already overwritten.
    for (int c = 1; c <= 80; ++c) cells[c] = screen_.At(row, c);
    for (int c = col; c <= 80; ++c) {
      // With col 10 and by 2, column 12 takes the old column 10, while 10 and 11 turn blank. With
      // by -2, column 10 takes 12, while 79 and 80 turn blank.
      const int from = c - by;
      yg::Cell cell{static_cast<std::uint8_t>(' '), screen_.attribute()};
      if (from >= col && from <= 80) cell = cells[from];
      // Takes the attribute apart into SetColour's arguments: 0x9E becomes foreground 14 + 16 = 30
      // and background 1.
      screen_.SetColour((cell.attr & 0x0F) + ((cell.attr & 0x80) != 0 ? 16 : 0),
                        (cell.attr >> 4) & 0x07);
      screen_.PlaceCursor(row, c);
      screen_.ShowChar(cell.ch);
    }
  }

  void Start() {
    screen_.OpenScreen(1, 1, false);
    screen_.ClearScreen();
  }

  void Flush() {
    std::string out;
    painter_.Paint(screen_, screen_.TakePending(), out);
    Send(out);
    Compare();
  }

  // The last operations are flushed and compared before Finish, since the cells are not compared
  // after it.
  void End() {
    Flush();
    std::string out;
    painter_.Finish(screen_, screen_.TakePending(), out);
    Send(out);
    if (!term_.cursorVisible() || !term_.ProbeAutowrap()) __builtin_trap();
    if (term_.ProbeScrollRegion() != VirtualTerminal::Rows{1, rows_}) __builtin_trap();
  }

 private:
  // Plays the tty between painter and terminal: where the painter counts on a LF returning the
  // carriage, the CR is added here.
  void Send(const std::string& out) {
    std::string wire;
    for (char ch : out) {
      if (ch == '\n' && kind_.lineFeedReturns) wire += '\r';
      wire += ch;
    }
    term_.Feed(wire);
  }

  void Compare() const {
    for (int r = 1; r <= rows_; ++r) {
      for (int c = 1; c <= cols_; ++c) {
        yg::e2e::CellLook model;
        // On a terminal larger than the model, the cells outside it must keep the default look.
        if (r <= screen_.rows() && c <= screen_.cols()) {
          const yg::Cell& cell = screen_.At(r, c);
          model = yg::e2e::CellLook{yg::testing::Cp437Glyph(cell.ch), cell.attr & 0x0F,
                                    (cell.attr >> 4) & 0x07, (cell.attr & 0x80) != 0};
        }
        if (term_.LookAt(r, c) != model) __builtin_trap();
      }
    }
    // On a smaller terminal the cursor is expected at the edge: model position 25, 80 on 20 by 60
    // becomes 20, 60.
    if (term_.cursorRow() != std::min(screen_.row(), rows_) ||
        term_.cursorCol() != std::min(screen_.shownCol(), cols_) ||
        term_.cursorVisible() != screen_.cursorVisible()) {
      __builtin_trap();
    }
  }

  // kind_, rows_ and cols_ must stay declared before term_ and painter_, whose initialisers read
  // them.
  Kind kind_;
  int rows_;
  int cols_;
  VirtualTerminal term_;
  yg::TerminalPainter painter_;
  yg::Screen screen_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  Input in(data + 1, size - 1);
  Run run(data[0]);
  run.Start();
  // The cap on operations bounds the time of one input; End still checks whatever was drawn.
  for (int ops = 0; !in.empty() && ops < 400; ++ops) run.Operate(in);
  run.End();
  return 0;
}
