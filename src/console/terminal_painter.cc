#include "console/terminal_painter.h"

#include <algorithm>

#include "console/cp437.h"

namespace yg {

namespace {

// The terminal's colours as they stand: a PC attribute, or one of these.
constexpr int kSgrUnknown = -2;
constexpr int kSgrDefault = -1;

// PC colour order to ANSI: blue and red, cyan and brown change places.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// CSI with an optional count (left out when it is 1) and a final byte.
std::string CountedCsi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(s, n);
  s += final;
  return s;
}

std::string Cup(int row, int col) {
  std::string s = "\x1b[";
  if (row != 1 || col != 1) AppendNumber(s, row);
  if (col != 1) {
    s += ';';
    AppendNumber(s, col);
  }
  s += 'H';
  return s;
}

int ForegroundSgr(int fg) {
  return fg < 8 ? 30 + kPcToAnsi[fg] : 90 + kPcToAnsi[fg - 8];
}
int BackgroundSgr(int bg) {
  return 40 + kPcToAnsi[bg & 7];
}

}  // namespace

TerminalPainter::TerminalPainter(int terminalRows, int terminalCols, GlyphEncoding encoding)
    : termRows_(std::max(1, terminalRows)),
      termCols_(std::max(1, terminalCols)),
      encoding_(encoding) {}

void TerminalPainter::Resize(int terminalRows, int terminalCols) {
  termRows_ = std::max(1, terminalRows);
  termCols_ = std::max(1, terminalCols);
  Invalidate();
}

void TerminalPainter::Invalidate() {
  needsFirstPaint_ = true;
}

int TerminalPainter::VisibleRows() const {
  return std::min(gridRows_, termRows_);
}
int TerminalPainter::VisibleCols() const {
  return std::min(gridCols_, termCols_);
}

void TerminalPainter::Prepare(const Screen& screen) {
  if (screen.rows() == gridRows_ && screen.cols() == gridCols_) return;
  gridRows_ = screen.rows();
  gridCols_ = screen.cols();
  shown_.assign(static_cast<std::size_t>(gridRows_ * gridCols_), Shown{});
  needsFirstPaint_ = true;
}

void TerminalPainter::FirstPaint(std::string& out) {
  // Colours off, ASCII in G0, replace mode, absolute origin, no autowrap, whole
  // screen scrolling (which homes the cursor), then everything blank.
  out += "\x1b[0m\x1b(B\x0f\x1b[4l\x1b[?6l\x1b[?7l\x1b[r\x1b[2J";
  sgr_ = kSgrDefault;
  autowrap_ = Tristate::kOff;
  regionTop_ = 1;
  regionBottom_ = termRows_;
  cursorKnown_ = true;
  curRow_ = 1;
  curCol_ = 1;
  for (Shown& s : shown_) s.known = false;
  painted_ = true;
  needsFirstPaint_ = false;
}

void TerminalPainter::Paint(const Screen& screen, Screen::Pending pending, std::string& out) {
  if (screen.takenOver()) {
    Prepare(screen);
    bool fresh = needsFirstPaint_;
    if (fresh) FirstPaint(out);
    painted_ = true;
    if (autowrap_ != Tristate::kOff) {
      out += "\x1b[?7l";
      autowrap_ = Tristate::kOff;
    }
    // Hidden before the cells change, shown only once they are in place.
    if (!screen.cursorVisible() && cursorShown_ != Tristate::kOff) {
      out += "\x1b[?25l";
      cursorShown_ = Tristate::kOff;
    }
    if (!fresh) ApplyScrolls(screen, pending.scrolls, out);
    PaintCells(screen, out);
  }
  out.append(static_cast<std::size_t>(std::max(0, pending.bells)), '\a');
  if (screen.takenOver()) PaintCursor(screen, out);
}

void TerminalPainter::ApplyScrolls(const Screen& screen, int scrolls, std::string& out) {
  const int window = std::min(screen.windowBottom(), termRows_);
  if (scrolls <= 0 || window < 1) return;
  auto rowBegin = [this](int row) {
    return shown_.begin() + static_cast<std::ptrdiff_t>((row - 1) * gridCols_);
  };
  if (scrolls >= window) {
    std::for_each(rowBegin(1), rowBegin(window + 1), [](Shown& s) { s.known = false; });
    return;
  }
  if (regionTop_ != 1 || regionBottom_ != window) {
    out += "\x1b[1;";
    AppendNumber(out, window);
    out += 'r';
    regionTop_ = 1;
    regionBottom_ = window;
    cursorKnown_ = true;  // setting the margins homes the cursor
    curRow_ = 1;
    curCol_ = 1;
  }
  // Columns right of the grid scroll too; the rows coming in there must be blank
  // in the terminal's own colours, not in ours.
  if (termCols_ > gridCols_ && sgr_ != kSgrDefault) {
    out += "\x1b[0m";
    sgr_ = kSgrDefault;
  }
  MoveTo(window, cursorKnown_ && curRow_ == window ? curCol_ : 1, out);
  out.append(static_cast<std::size_t>(scrolls), '\n');
  cursorKnown_ = false;  // the column depends on the tty's output processing
  std::move(rowBegin(1 + scrolls), rowBegin(window + 1), rowBegin(1));
  std::for_each(rowBegin(window + 1 - scrolls), rowBegin(window + 1),
                [](Shown& s) { s.known = false; });
}

void TerminalPainter::PaintCells(const Screen& screen, std::string& out) {
  const int rows = VisibleRows();
  const int cols = VisibleCols();
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const Cell& cell = screen.At(r, c);
      Shown& shown = ShownAt(r, c);
      if (shown.known && shown.ch == cell.ch && shown.attr == cell.attr) continue;
      MoveTo(r, c, out);
      SetAttribute(cell.attr, out);
      PutGlyph(cell.ch, out);
      shown = Shown{cell.ch, cell.attr, true};
    }
  }
}

void TerminalPainter::PaintCursor(const Screen& screen, std::string& out) {
  lastRow_ = std::min(screen.row(), termRows_);
  lastCol_ = std::min(screen.shownCol(), termCols_);
  MoveTo(lastRow_, lastCol_, out);
  if (!screen.cursorVisible()) return;
  if (!shapeKnown_ || shape_ != screen.cursorShape()) {
    // DECSCUSR has no half block: insert mode shows a steady block.
    out += screen.cursorShape() == CursorShape::kUnderline ? "\x1b[4 q" : "\x1b[2 q";
    shapeKnown_ = true;
    shapeChanged_ = true;
    shape_ = screen.cursorShape();
  }
  if (cursorShown_ != Tristate::kOn) {
    out += "\x1b[?25h";
    cursorShown_ = Tristate::kOn;
  }
}

void TerminalPainter::MoveTo(int row, int col, std::string& out) {
  if (cursorKnown_ && curRow_ == row && curCol_ == col) return;
  std::string best = Cup(row, col);
  if (cursorKnown_ && row == curRow_) {
    std::string alt;
    if (col > curCol_) {
      alt = CountedCsi(col - curCol_, 'C');
      // Writing the cells in between again is shorter when they are known and
      // in the colours in force.
      std::size_t rewrite = 0;
      bool canRewrite = sgr_ >= 0;
      for (int c = curCol_; canRewrite && c < col; ++c) {
        const Shown& s = ShownAt(row, c);
        canRewrite = s.known && s.attr == sgr_;
        rewrite += GlyphLength(s.ch);
      }
      if (canRewrite && rewrite <= alt.size() && rewrite < best.size()) {
        for (int c = curCol_; c < col; ++c) PutGlyph(ShownAt(row, c).ch, out);
        return;
      }
    } else {
      alt = col == 1 ? std::string("\r") : CountedCsi(curCol_ - col, 'D');
    }
    if (alt.size() < best.size()) best = alt;
  } else if (cursorKnown_ && col == curCol_ && SameMarginSide(row, curRow_)) {
    std::string alt =
        row > curRow_ ? CountedCsi(row - curRow_, 'B') : CountedCsi(curRow_ - row, 'A');
    if (alt.size() < best.size()) best = alt;
  } else if (cursorKnown_ && row == curRow_ + 1 && col == 1 && regionBottom_ != 0 &&
             curRow_ != regionBottom_ && curRow_ < termRows_) {
    best = "\r\n";  // a line feed off the bottom margin never scrolls
  }
  out += best;
  cursorKnown_ = true;
  curRow_ = row;
  curCol_ = col;
}

bool TerminalPainter::SameMarginSide(int a, int b) const {
  // CUU and CUD stop at a margin they meet: only a move that meets none may be
  // relative.
  if (regionTop_ == 0) return false;
  auto side = [this](int row) { return row < regionTop_ ? -1 : row > regionBottom_ ? 1 : 0; };
  return side(a) == side(b);
}

void TerminalPainter::SetAttribute(std::uint8_t attr, std::string& out) {
  if (sgr_ == attr) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    AppendNumber(params, n);
  };
  if (sgr_ < 0) {
    // From unknown or default colours every part is set, so nothing of the
    // user's terminal theme shows through.
    add(0);
    add(ForegroundSgr(fg));
    add(BackgroundSgr(bg));
    if (blink) add(5);
  } else {
    const auto old = static_cast<std::uint8_t>(sgr_);
    if ((old & 0x0F) != fg) add(ForegroundSgr(fg));
    if (((old >> 4) & 0x07) != bg) add(BackgroundSgr(bg));
    if (((old & 0x80) != 0) != blink) add(blink ? 5 : 25);
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  sgr_ = attr;
}

void TerminalPainter::PutGlyph(std::uint8_t ch, std::string& out) {
  if (encoding_ == GlyphEncoding::kUtf8) {
    out += Cp437ToUtf8(ch);
  } else if (ch < 0x20 || ch == 0x7F) {
    // A code page 437 terminal acts on these bytes instead of showing them.
    out += ch == 0 ? ' ' : '?';
  } else {
    out += static_cast<char>(ch);
  }
  if (curCol_ < termCols_) ++curCol_;  // autowrap is off: the last column holds
}

std::size_t TerminalPainter::GlyphLength(std::uint8_t ch) const {
  return encoding_ == GlyphEncoding::kUtf8 ? Cp437ToUtf8(ch).size() : 1;
}

std::string TerminalPainter::GiveBackBytes() const {
  if (!painted_) return {};
  // CSI r homes the cursor, so the cursor is placed after it.
  std::string out = "\x1b[0m\x1b[r\x1b[?7h";
  if (shapeChanged_) out += "\x1b[0 q";
  out += Cup(lastRow_, lastCol_);
  out += "\x1b[?25h";
  return out;
}

void TerminalPainter::GiveBack(std::string& out) {
  if (!painted_) return;
  out += GiveBackBytes();
  painted_ = false;
  sgr_ = kSgrDefault;
  regionTop_ = 1;
  regionBottom_ = termRows_;
  autowrap_ = Tristate::kOn;
  cursorShown_ = Tristate::kOn;
  shapeKnown_ = false;
  shapeChanged_ = false;
  cursorKnown_ = true;
  curRow_ = lastRow_;
  curCol_ = lastCol_;
}

void TerminalPainter::AfterCommand(int row, int col) {
  sgr_ = kSgrUnknown;
  regionTop_ = regionBottom_ = 0;
  autowrap_ = Tristate::kUnknown;
  cursorShown_ = Tristate::kUnknown;
  shapeKnown_ = false;
  cursorKnown_ = row > 0;
  curRow_ = std::clamp(row, 1, termRows_);
  curCol_ = std::clamp(col, 1, termCols_);
}

}  // namespace yg
