// The bytes that make a character terminal (VT100/xterm family) show the screen
// model. The painter keeps a shadow of what the terminal shows and sends only
// what differs, letting the terminal blank, insert and delete cells where it can
// (TerminalAbilities) and that costs fewer bytes; it does no I/O. The grid is
// shown at the terminal's top left, clipped to the terminal's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "screen/terminal_abilities.h"
#include "text/glyph_form.h"

namespace yg {

class TerminalPainter {
 public:
  // Glyphs go out in form (kUtf8, kCp437 or kAscii). In kAscii the box and
  // line glyphs are drawn with the terminal's own line-drawing set where lines
  // gives one, every other glyph as its ASCII stand-in: each is one column.
  TerminalPainter(int terminalRows, int terminalCols, GlyphForm form = GlyphForm::kUtf8,
                  TerminalAbilities abilities = {}, LineDrawing lines = {});

  // The tty turns each LF into CR LF on its way out (OPOST and ONLCR): a line
  // end is then LF alone, and a line feed also returns the cursor to column 1.
  void SetLineFeedReturns(bool returns) { lineFeedReturns_ = returns; }

  // A new terminal size: the next paint clears the terminal and paints all.
  void Resize(int terminalRows, int terminalCols);
  // Assume nothing about the terminal: the next paint clears it and paints all.
  void Invalidate();

  // Appends the bytes that bring the terminal from what it shows to the model:
  // the pending scrolls and bells (taken from the model by the caller), changed
  // cells, then the cursor's place, visibility and shape. Nothing is painted
  // before the model's first screen operation: the terminal keeps what it shows.
  void Paint(const Screen& screen, Screen::Pending pending, std::string& out);

  // Appends the bytes that hand the terminal to someone else (a command, or the
  // user's shell at the end): colours reset, whole-screen scroll region, autowrap
  // on, the cursor in the terminal's default shape (when a shape was set), shown
  // where the last paint left it; each only when not so already. Empty when
  // nothing was painted since the last give-back, since nothing was changed then.
  void GiveBack(std::string& out);
  // The last paint and the give-back in one: the cells and bells as Paint, the
  // cursor placed at the model's, then GiveBack. The model's cursor visibility
  // and shape are not painted, as the give-back sets the terminal's own.
  void Finish(const Screen& screen, Screen::Pending pending, std::string& out);
  // Every give-back step, whatever the painter believes the terminal's state to
  // be, without changing the painter: what a signal handler sends when the run
  // is ended from outside, perhaps in the middle of a paint.
  std::string GiveBackBytes() const;
  // After a command has had the terminal: what it shows stays (the command's
  // output with it, as on the PC), the modes and colours are unknown again, and
  // the cursor is at (row, col) of the terminal, or unknown for row 0.
  void AfterCommand(int row, int col);

  // True when the terminal has been changed since it was last given back.
  bool painted() const { return painted_; }
  int terminalRows() const { return termRows_; }
  int terminalCols() const { return termCols_; }

 private:
  struct Shown {
    std::uint8_t ch = 0;
    std::uint8_t attr = 0;
    bool known = false;
  };
  enum class Tristate : std::uint8_t { kUnknown, kOff, kOn };

  // What the painter knows the terminal to be set to. Each part may be
  // unknown, and a Known made afresh knows nothing at all.
  struct Known {
    // The colours: unknown, the terminal's own (after SGR 0), or a PC attribute.
    enum class Colours : std::uint8_t { kUnknown, kTerminalDefault, kAttribute };
    struct Place {
      int row;
      int col;
    };
    // The scroll margins, rows top to bottom.
    struct Region {
      int top;
      int bottom;
      bool Holds(int row) const { return row >= top && row <= bottom; }
      friend bool operator==(const Region&, const Region&) = default;
    };

    Colours colours = Colours::kUnknown;
    std::uint8_t attr = 0;  // with Colours::kAttribute
    std::optional<Place> cursor;
    std::optional<Region> region;
    Tristate autowrap = Tristate::kUnknown;
    Tristate cursorShown = Tristate::kUnknown;
    std::optional<CursorShape> shape;
    // The line-drawing set: entered or not, and made the one to enter (enacs).
    Tristate lineSet = Tristate::kUnknown;
    bool lineSetEnabled = false;

    bool InAttribute(std::uint8_t a) const { return colours == Colours::kAttribute && attr == a; }
    bool CursorAt(int row, int col) const {
      return cursor && cursor->row == row && cursor->col == col;
    }
  };

  // Knows nothing of the terminal's settings any more.
  void Forget();
  void Prepare(const Screen& screen);
  void FirstPaint(std::string& out);
  void PaintModel(const Screen& screen, Screen::Pending pending, std::string& out);
  void ApplyScrolls(const Screen& screen, int scrolls, std::string& out);
  void PaintCells(const Screen& screen, std::string& out);
  // The attribute of the blanks that a whole-screen erase would make right, if
  // the erase costs less than the cells it saves.
  bool ClearPays(const Screen& screen, std::uint8_t& attr) const;
  void ClearIn(std::uint8_t attr, std::string& out);
  // Moves the row's cells by insert or delete where that costs less than
  // writing them again.
  // From column from on; returns where to look for a further shift, or 0.
  int ShiftRow(const Screen& screen, int row, int from, std::string& out);
  void Shift(const Screen& screen, int row, int col, int by, std::string& out);
  std::size_t TrialCost(const Screen& screen, int row, int col, int by);
  void PaintRow(const Screen& screen, int row, std::string& out);
  void PaintCursor(const Screen& screen, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  bool SameMarginSide(int a, int b) const;
  // A cell the terminal blanked itself (erase, insert, delete, scroll).
  Shown Blanked() const;
  bool Matches(const Screen& screen, int row, int col) {
    const Shown& s = ShownAt(row, col);
    const Cell& c = screen.At(row, col);
    return s.known && s.ch == c.ch && s.attr == c.attr;
  }
  // The grid covers the terminal's width (or all of it), so that a row's end
  // (the screen) erased, inserted into or deleted from is all grid.
  bool CoversWidth() const { return gridCols_ >= termCols_; }
  bool CoversTerminal() const { return CoversWidth() && gridRows_ >= termRows_; }
  void SetAttribute(std::uint8_t attr, std::string& out);
  void PutGlyph(std::uint8_t ch, std::string& out);
  std::size_t GlyphLength(std::uint8_t ch) const;
  // The byte of the line-drawing set that draws ch, or 0 when ch goes out as
  // GlyphOf gives it.
  char LineSetGlyph(std::uint8_t ch) const;
  bool UsesLineSet() const { return !lines_.enter.empty(); }
  // Enters or leaves the line-drawing set where it is not so already.
  void SwitchLineSet(bool on, std::string& out);
  Shown& ShownAt(int row, int col) {
    return shown_[static_cast<std::size_t>((row - 1) * gridCols_ + (col - 1))];
  }
  int VisibleRows() const;
  int VisibleCols() const;

  int termRows_;
  int termCols_;
  GlyphForm form_;
  TerminalAbilities abilities_;
  LineDrawing lines_;  // empty unless form_ is kAscii
  bool lineFeedReturns_ = false;
  bool clearAtFirstPaint_ = false;
  int gridRows_ = 0;
  int gridCols_ = 0;
  std::vector<Shown> shown_;
  bool painted_ = false;  // since the last GiveBack
  bool needsFirstPaint_ = true;
  Known known_;
  bool shapeChanged_ = false;  // a shape was set since the last GiveBack
  // Where the last paint left the cursor, for GiveBack.
  int lastRow_ = 1;
  int lastCol_ = 1;
};

}  // namespace yg
