// The colour text screen as a pure model: the grid, the cursor, the colour pair
// and the rules for writing text. It does no I/O: the terminal layer shows it,
// and with standard output redirected the printed bytes wait in the redirected
// stream it owns (TakeRedirectedBytes).
// On a terminal that cannot show the grid the model keeps it all the same, and
// what the console would show goes out as plain lines (TakePlainBytes).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "screen/line_output.h"
#include "screen/pc_colour.h"
#include "screen/redirected_output.h"

namespace yg {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What the terminal is sent: the grid of cells, or plain lines of glyphs on a
// terminal that cannot show the grid.
enum class TerminalShows : std::uint8_t { kGrid, kLines };

// The two shapes of the visible cursor: the thin underline of overtype and the
// lower half block of insert mode.
enum class CursorShape : std::uint8_t { kUnderline, kHalfBlock };

struct ScreenSize {
  int cols = 80;
  int rows = 25;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The attribute byte of a colour pair: blink in bit 7 for foreground 16 to 31,
// background modulo 8 in bits 4 to 6, foreground modulo 16 in bits 0 to 3.
std::uint8_t AttributeOf(int fg, int bg);

class Screen {
 public:
  // Column one past the last is the row-full state.
  explicit Screen(ScreenSize size = {});

  // -- Lifecycle ----------------------------------------------------------
  // Takes the console's cursor as found (row 1..rows, col 1..cols) and the output
  // target; writes nothing. A cursor found on the last row is taken as on the row
  // above, and the window scrolls up by one at the first screen operation.
  // A terminal that shows plain lines instead of the grid gets printed text and
  // the echo of entries as lines, its glyphs in linesForm.
  void OpenScreen(int row, int col, bool stdoutRedirected,
                  TerminalShows shows = TerminalShows::kGrid,
                  GlyphForm linesForm = GlyphForm::kUtf8);
  // The console goes back: the function-key line is taken away, the cursor is
  // shown in its starting shape. Nothing is written after it.
  void RestoreScreen();
  // Around a command: the cursor shown for it, then set to where the command
  // left the console's cursor (a line end first when that is the last row) and
  // hidden again.
  void ReleaseScreen();
  void ReclaimScreen(int row, int col);

  // -- The program's screen operations ------------------------------------
  void ClearScreen();
  // Codes of the PC palette (colour::), the foreground plus colour::kBlink to
  // blink. Error 5 for a refused value; nothing changes then.
  void SetColour(int fg, int bg,
                 const std::source_location& where = std::source_location::current());
  void LocateCursor(int row, int col,
                    const std::source_location& where = std::source_location::current());
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);

  // -- For the keyboard's echo ---------------------------------------------
  // Shows one byte as its glyph at the cursor (a line end first in the row-full
  // state); no byte acts as a control. Always on the screen, even when standard
  // output is redirected.
  void ShowChar(std::uint8_t byte);
  // A line end on the screen, which scrolls the window when the cursor is on
  // its last row, or on the terminal of plain lines.
  void ScreenLineEnd();
  // A line end of printed text: to standard output when redirected, else the screen.
  void PrintLineEnd();
  // The echo of an entry on a terminal of plain lines: one byte as its glyph at
  // the line's cursor (no byte acts), and a step back over the cell before it.
  void EchoPlain(std::uint8_t byte);
  void EchoStepBack();
  // Sounds the console's bell. (A 0x07 in text printed to redirected standard output
  // is written out as a byte instead and sounds nothing.)
  void Bell();
  // Moves the cursor without the checks of LocateCursor; col may be one past the last.
  void PlaceCursor(int row, int col);
  void SetCursorVisible(bool visible);
  void SetCursorShape(CursorShape shape);
  // The function-key line on the last row: ten labels "1" ... "10" every 8
  // columns in the pair in force, or blanks when switched off.
  void SetFunctionKeyLine(bool shown);
  bool functionKeyLineShown() const { return functionKeyLine_; }

  // -- For the end of a run ----------------------------------------------
  // Text written to the console outside the screen's own writing: each byte goes
  // into the cell at the cursor keeping that cell's attribute; CR goes to column 1
  // and LF to the next row (the window scrolls on its last row).
  void WriteTeletype(std::string_view bytes);
  // Plain bytes for standard output (the failure report): into the redirected
  // stream when standard output is redirected, where each LF still moves the
  // screen's cursor to column 1 of the next row; else onto the screen as above.
  void WriteStandardOutput(std::string_view bytes);

  // -- What the terminal layer reads -----------------------------------------
  ScreenSize size() const { return size_; }
  int cols() const { return size_.cols; }
  int rows() const { return size_.rows; }
  // The window scrolls over rows 1 to rows()-1; the last row is fixed.
  int windowBottom() const { return size_.rows - 1; }
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  int row() const { return row_; }
  int col() const { return col_; }  // cols()+1 is the row-full state
  // Where the cursor is shown: the row-full state shows it in the last column.
  int shownCol() const { return col_ > size_.cols ? size_.cols : col_; }
  std::uint8_t attribute() const { return attr_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  bool cursorVisible() const { return cursorVisible_; }
  CursorShape cursorShape() const { return cursorShape_; }
  bool redirected() const { return stdout_.redirected(); }
  // The terminal shows plain lines, not the grid.
  bool plainLines() const { return plain_; }
  int outputColumn() const { return stdout_.column(); }
  // True once the first screen operation has run (the cursor is hidden from then on).
  bool takenOver() const { return takenOver_; }

  // Events since the terminal layer last took them. scrolls counts window scrolls
  // in order, and bells the bells; cells are compared by the layer itself.
  struct Pending {
    int scrolls = 0;
    int bells = 0;
  };
  Pending TakePending();
  // Bytes for standard output when it is redirected, in order since the last take.
  std::string TakeRedirectedBytes();
  // Bytes for the terminal of plain lines, in order since the last take.
  std::string TakePlainBytes();

 private:
  std::size_t Index(int row, int col) const {
    return static_cast<std::size_t>((row - 1) * size_.cols + (col - 1));
  }
  void FirstOperation();
  void PrintToScreen(std::string_view text);
  void GridLineEnd();
  void ScreenByte(std::uint8_t byte);
  void Scroll();
  void FillRow(int row, std::uint8_t attr);

  ScreenSize size_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int col_ = 1;
  int fg_ = colour::kLightGrey;
  int bg_ = colour::kBlack;
  std::uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  CursorShape cursorShape_ = CursorShape::kUnderline;
  CursorShape startShape_ = CursorShape::kUnderline;
  bool functionKeyLine_ = false;
  bool plain_ = false;
  bool takenOver_ = false;
  bool scrollAtFirstOperation_ = false;
  Pending pending_;
  RedirectedOutput stdout_;
  LineOutput plainOut_;
};

}  // namespace yg
