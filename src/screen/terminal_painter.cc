#include "screen/terminal_painter.h"

#include <algorithm>
#include <array>

#include "screen/escape_sequences.h"

namespace yg {

namespace {

// PC colour order to ANSI: blue and red, cyan and brown change places.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Insert or delete more cells than this at once is not tried: an edit moves a
// line by a character or a word's worth.
constexpr int kMaxShift = 8;

int ForegroundSgr(int fg) {
  return fg < 8 ? esc::kSgrForeground + kPcToAnsi[fg]
                : esc::kSgrBrightForeground + kPcToAnsi[fg - 8];
}
int BackgroundSgr(int bg) {
  return esc::kSgrBackground + kPcToAnsi[bg & 7];
}

// A blank a terminal's erase can make: erased cells never blink.
bool Erasable(const Cell& cell) {
  return cell.ch == ' ' && (cell.attr & 0x80) == 0;
}

}  // namespace

TerminalPainter::TerminalPainter(int terminalRows, int terminalCols, GlyphForm form,
                                 TerminalAbilities abilities, LineDrawing lines)
    : termRows_(std::max(1, terminalRows)),
      termCols_(std::max(1, terminalCols)),
      form_(form),
      abilities_(abilities),
      lines_(form == GlyphForm::kAscii ? std::move(lines) : LineDrawing{}) {}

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
  // screen scrolling (which homes the cursor), then everything blank: at once in
  // the grid's colours where the terminal erases in them and the grid is all
  // there is, else in the terminal's own, which show outside the grid.
  out += esc::kSgrReset;
  out += esc::kDesignateAsciiG0;
  out += esc::kShiftIn;
  out += esc::kReplaceMode;
  out += esc::kOriginModeOff;
  out += esc::kAutowrapOff;
  out += esc::kWholeScreenScrolls;
  if (UsesLineSet()) {
    // Left already where leaving is one of the two just sent.
    if (lines_.leave != esc::kDesignateAsciiG0 && lines_.leave != esc::kShiftIn) {
      out += lines_.leave;
    }
    known_.lineSet = Tristate::kOff;
  }
  clearAtFirstPaint_ = abilities_.backgroundColourErase && CoversTerminal();
  if (!clearAtFirstPaint_) out += esc::kEraseDisplay;
  known_.colours = Known::Colours::kTerminalDefault;
  known_.autowrap = Tristate::kOff;
  known_.region = Known::Region{1, termRows_};
  known_.cursor = Known::Place{1, 1};
  for (Shown& s : shown_) s.known = false;
  painted_ = true;
  needsFirstPaint_ = false;
}

void TerminalPainter::Paint(const Screen& screen, Screen::Pending pending, std::string& out) {
  PaintModel(screen, pending, out);
  if (screen.takenOver()) PaintCursor(screen, out);
}

void TerminalPainter::Finish(const Screen& screen, Screen::Pending pending, std::string& out) {
  PaintModel(screen, pending, out);
  if (screen.takenOver()) {
    lastRow_ = std::min(screen.row(), termRows_);
    lastCol_ = std::min(screen.shownCol(), termCols_);
  }
  GiveBack(out);
}

void TerminalPainter::PaintModel(const Screen& screen, Screen::Pending pending, std::string& out) {
  if (screen.takenOver()) {
    Prepare(screen);
    bool fresh = needsFirstPaint_;
    if (fresh) FirstPaint(out);
    painted_ = true;
    if (known_.autowrap != Tristate::kOff) {
      out += esc::kAutowrapOff;
      known_.autowrap = Tristate::kOff;
    }
    // Hidden before the cells change, shown only once they are in place.
    if (!screen.cursorVisible() && known_.cursorShown != Tristate::kOff) {
      out += esc::kHideCursor;
      known_.cursorShown = Tristate::kOff;
    }
    if (!fresh) ApplyScrolls(screen, pending.scrolls, out);
    PaintCells(screen, out);
  }
  for (int i = 0; i < pending.bells; ++i) out += esc::kBel;
}

TerminalPainter::Shown TerminalPainter::Blanked() const {
  // Whether such a cell blinks differs between terminals: it is then not known.
  if (!abilities_.backgroundColourErase || known_.colours != Known::Colours::kAttribute ||
      (known_.attr & 0x80) != 0) {
    return Shown{};
  }
  return Shown{' ', known_.attr, true};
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
  if (known_.region != Known::Region{1, window}) {
    out += esc::ScrollRegion(1, window);
    known_.region = Known::Region{1, window};
    known_.cursor = Known::Place{1, 1};  // setting the margins homes the cursor
  }
  if (!CoversWidth()) {
    // Columns right of the grid scroll too; the rows coming in there must be
    // blank in the terminal's own colours, not in ours.
    if (known_.colours != Known::Colours::kTerminalDefault) {
      out += esc::kSgrReset;
      known_.colours = Known::Colours::kTerminalDefault;
    }
  } else if (abilities_.backgroundColourErase) {
    // The rows coming in are blank in the colours set: those of the model's
    // last window row, when it ends in a blank, come for free.
    const Cell& last = screen.At(window, VisibleCols());
    if (Erasable(last)) SetAttribute(last.attr, out);
  }
  MoveTo(window, known_.cursor && known_.cursor->row == window ? known_.cursor->col : 1, out);
  for (int i = 0; i < scrolls; ++i) out += esc::kLineFeed;
  if (lineFeedReturns_) known_.cursor->col = 1;
  std::move(rowBegin(1 + scrolls), rowBegin(window + 1), rowBegin(1));
  std::fill(rowBegin(window + 1 - scrolls), rowBegin(window + 1), Blanked());
}

bool TerminalPainter::ClearPays(const Screen& screen, std::uint8_t& attr) const {
  // Per attribute: cells the erase makes right, against cells already right
  // that it would make wrong.
  std::array<int, 256> gain{};
  std::array<int, 256> rightBlanks{};
  int right = 0;
  for (int r = 1; r <= VisibleRows(); ++r) {
    for (int c = 1; c <= VisibleCols(); ++c) {
      const Cell& cell = screen.At(r, c);
      const Shown& s = shown_[static_cast<std::size_t>((r - 1) * gridCols_ + (c - 1))];
      const bool isRight = s.known && s.ch == cell.ch && s.attr == cell.attr;
      if (isRight) ++right;
      if (!Erasable(cell)) continue;
      if (isRight) {
        ++rightBlanks[cell.attr];
      } else {
        ++gain[cell.attr];
      }
    }
  }
  int best = 0x07;
  auto net = [&](int a) { return gain[a] - (right - rightBlanks[a]); };
  for (int a = 0; a < 256; ++a) {
    if (net(a) > net(best)) best = a;
  }
  attr = static_cast<std::uint8_t>(best);
  // A row's worth at least, for the colours set and the moves it breaks up.
  return net(best) > VisibleCols();
}

void TerminalPainter::ClearIn(std::uint8_t attr, std::string& out) {
  SetAttribute(attr, out);
  out += esc::kEraseDisplay;
  for (int r = 1; r <= VisibleRows(); ++r) {
    for (int c = 1; c <= VisibleCols(); ++c) ShownAt(r, c) = Shown{' ', attr, true};
  }
}

void TerminalPainter::PaintCells(const Screen& screen, std::string& out) {
  if (abilities_.backgroundColourErase && CoversTerminal()) {
    std::uint8_t attr = 0;
    if (ClearPays(screen, attr) || clearAtFirstPaint_) ClearIn(attr, out);
  }
  clearAtFirstPaint_ = false;
  const bool shifts = (abilities_.insertCharacters || abilities_.deleteCharacters) && CoversWidth();
  for (int r = 1; r <= VisibleRows(); ++r) {
    // A shift can leave the row's end wrong where its colours change (an
    // edited line's own blanks, then the screen's): a second, opposite shift
    // there often mends it for less than the cells cost.
    for (int from = 1, round = 0; shifts && from > 0 && round < 3; ++round) {
      from = ShiftRow(screen, r, from, out);
    }
    PaintRow(screen, r, out);
  }
}

int TerminalPainter::ShiftRow(const Screen& screen, int row, int from, std::string& out) {
  // Outside the scroll margins some terminals (libvterm, the VT500s) ignore
  // ICH and DCH.
  if (!known_.region || !known_.region->Holds(row)) return 0;
  const int cols = VisibleCols();
  int first = from;
  while (first <= cols && Matches(screen, row, first)) ++first;
  int last = cols;
  while (last > first && Matches(screen, row, last)) --last;
  if (first > cols) return 0;
  std::size_t best = TrialCost(screen, row, first, 0);
  int bestBy = 0;
  for (int k = 1; k <= std::min(kMaxShift, last - first); ++k) {
    // Only a shift that puts a shown cell where the model has it is tried.
    const Shown& at = ShownAt(row, first);
    const Cell& to = screen.At(row, first + k);
    if (abilities_.insertCharacters && at.known && at.ch == to.ch && at.attr == to.attr) {
      if (std::size_t cost = TrialCost(screen, row, first, k); cost < best) {
        best = cost;
        bestBy = k;
      }
    }
    const Shown& later = ShownAt(row, first + k);
    const Cell& here = screen.At(row, first);
    if (abilities_.deleteCharacters && later.known && later.ch == here.ch &&
        later.attr == here.attr) {
      if (std::size_t cost = TrialCost(screen, row, first, -k); cost < best) {
        best = cost;
        bestBy = -k;
      }
    }
  }
  if (bestBy == 0) return 0;
  Shift(screen, row, first, bestBy, out);
  return bestBy > 0 ? first + bestBy : first + 1;
}

std::size_t TerminalPainter::TrialCost(const Screen& screen, int row, int col, int by) {
  const Known before = known_;
  const auto begin = shown_.begin() + static_cast<std::ptrdiff_t>((row - 1) * gridCols_);
  const std::vector<Shown> saved(begin, begin + gridCols_);
  std::string trial;
  if (by != 0) Shift(screen, row, col, by, trial);
  PaintRow(screen, row, trial);
  std::copy(saved.begin(), saved.end(), begin);
  known_ = before;
  return trial.size();
}

void TerminalPainter::Shift(const Screen& screen, int row, int col, int by, std::string& out) {
  const int cols = VisibleCols();
  MoveTo(row, col, out);
  // Inserted blanks come in the colours of the first cell to go there.
  if (by > 0 && abilities_.backgroundColourErase && (screen.At(row, col).attr & 0x80) == 0) {
    SetAttribute(screen.At(row, col).attr, out);
  }
  if (by > 0) {
    out += esc::Ich(by);
    for (int c = cols; c >= col + by; --c) ShownAt(row, c) = ShownAt(row, c - by);
    for (int c = col; c < col + by; ++c) ShownAt(row, c) = Blanked();
  } else {
    out += esc::Dch(-by);
    for (int c = col; c <= cols + by; ++c) ShownAt(row, c) = ShownAt(row, c - by);
    for (int c = std::max(col, cols + by + 1); c <= cols; ++c) ShownAt(row, c) = Blanked();
  }
}

void TerminalPainter::PaintRow(const Screen& screen, int row, std::string& out) {
  const int cols = VisibleCols();
  const bool erases = abilities_.backgroundColourErase;
  for (int c = 1; c <= cols; ++c) {
    if (Matches(screen, row, c)) continue;
    const Cell& cell = screen.At(row, c);
    if (erases && Erasable(cell)) {
      // The blanks from here in this attribute, and the last of them to change.
      int end = c;
      while (end < cols && screen.At(row, end + 1) == cell) ++end;
      int changed = end;
      while (changed > c && Matches(screen, row, changed)) --changed;
      const int count = changed - c + 1;
      const bool toRowEnd = end == cols && CoversWidth();
      std::string erase;
      if (toRowEnd) {
        erase = esc::kEraseToEndOfLine;
      } else if (abilities_.eraseCharacters) {
        erase = esc::Ech(count);
      }
      if (!erase.empty() && erase.size() < static_cast<std::size_t>(count)) {
        MoveTo(row, c, out);
        SetAttribute(cell.attr, out);
        out += erase;
        const int blanked = toRowEnd ? cols : changed;
        for (int b = c; b <= blanked; ++b) ShownAt(row, b) = Shown{' ', cell.attr, true};
        c = changed;
        continue;
      }
    }
    MoveTo(row, c, out);
    SetAttribute(cell.attr, out);
    PutGlyph(cell.ch, out);
    ShownAt(row, c) = Shown{cell.ch, cell.attr, true};
  }
}

void TerminalPainter::PaintCursor(const Screen& screen, std::string& out) {
  lastRow_ = std::min(screen.row(), termRows_);
  lastCol_ = std::min(screen.shownCol(), termCols_);
  MoveTo(lastRow_, lastCol_, out);
  if (!screen.cursorVisible()) return;
  if (known_.shape != screen.cursorShape()) {
    // DECSCUSR has no half block: insert mode shows a steady block.
    out += esc::SetCursorStyle(screen.cursorShape() == CursorShape::kUnderline
                                   ? esc::CursorStyle::kSteadyUnderline
                                   : esc::CursorStyle::kSteadyBlock);
    shapeChanged_ = true;
    known_.shape = screen.cursorShape();
  }
  if (known_.cursorShown != Tristate::kOn) {
    out += esc::kShowCursor;
    known_.cursorShown = Tristate::kOn;
  }
}

void TerminalPainter::MoveTo(int row, int col, std::string& out) {
  if (known_.CursorAt(row, col)) return;
  const std::optional<Known::Place> from = known_.cursor;
  std::string best = esc::Cup(row, col);
  if (from && row == from->row) {
    std::string alt;
    if (col > from->col) {
      alt = esc::Cuf(col - from->col);
      // Writing the cells in between again is shorter when they are known and
      // in the colours in force.
      std::size_t rewrite = 0;
      bool canRewrite = known_.colours == Known::Colours::kAttribute;
      // (Never where the line-drawing set would be entered or left on the way.)
      const bool lineSetOn = known_.lineSet == Tristate::kOn;
      for (int c = from->col; canRewrite && c < col; ++c) {
        const Shown& s = ShownAt(row, c);
        canRewrite = s.known && s.attr == known_.attr &&
                     (!UsesLineSet() || (LineSetGlyph(s.ch) != 0) == lineSetOn);
        rewrite += GlyphLength(s.ch);
      }
      if (canRewrite && rewrite <= alt.size() && rewrite < best.size()) {
        for (int c = from->col; c < col; ++c) PutGlyph(ShownAt(row, c).ch, out);
        return;
      }
    } else {
      alt = col == 1 ? std::string(esc::kCarriageReturn) : esc::Cub(from->col - col);
    }
    if (alt.size() < best.size()) best = alt;
  } else if (from && col == from->col && SameMarginSide(row, from->row)) {
    std::string alt = row > from->row ? esc::Cud(row - from->row) : esc::Cuu(from->row - row);
    if (alt.size() < best.size()) best = alt;
  }
  if (from && row > from->row && col == 1 && known_.region &&
      (row <= known_.region->bottom || from->row > known_.region->bottom)) {
    // Line feeds that never reach the bottom margin never scroll. Each costs
    // two bytes on the wire where the tty adds the CR.
    std::string feeds = lineFeedReturns_ ? "" : std::string(esc::kCarriageReturn);
    for (int r = from->row; r < row; ++r) feeds += esc::kLineFeed;
    const std::size_t wire = feeds.size() + (lineFeedReturns_ ? feeds.size() : 0);
    if (wire < best.size()) best = feeds;
  }
  out += best;
  known_.cursor = Known::Place{row, col};
}

bool TerminalPainter::SameMarginSide(int a, int b) const {
  // CUU and CUD stop at a margin they meet: only a move that meets none may be
  // relative.
  if (!known_.region) return false;
  const Known::Region region = *known_.region;
  auto side = [region](int row) { return row < region.top ? -1 : row > region.bottom ? 1 : 0; };
  return side(a) == side(b);
}

void TerminalPainter::SetAttribute(std::uint8_t attr, std::string& out) {
  if (known_.InAttribute(attr)) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    esc::AppendNumber(params, n);
  };
  if (known_.colours != Known::Colours::kAttribute) {
    // From unknown or default colours every part is set, so nothing of the
    // user's terminal theme shows through.
    if (known_.colours == Known::Colours::kUnknown) add(esc::kSgrNormal);
    add(ForegroundSgr(fg));
    add(BackgroundSgr(bg));
    if (blink) add(esc::kSgrBlink);
  } else {
    const std::uint8_t old = known_.attr;
    if ((old & 0x0F) != fg) add(ForegroundSgr(fg));
    if (((old >> 4) & 0x07) != bg) add(BackgroundSgr(bg));
    if (((old & 0x80) != 0) != blink) add(blink ? esc::kSgrBlink : esc::kSgrBlinkOff);
  }
  out += esc::Sgr(params);
  known_.colours = Known::Colours::kAttribute;
  known_.attr = attr;
}

void TerminalPainter::PutGlyph(std::uint8_t ch, std::string& out) {
  const char drawn = LineSetGlyph(ch);
  if (UsesLineSet()) SwitchLineSet(drawn != 0, out);
  if (drawn != 0) {
    out += drawn;
  } else {
    out += GlyphOf(ch, form_);
  }
  // Autowrap is off: the last column holds.
  if (known_.cursor && known_.cursor->col < termCols_) ++known_.cursor->col;
}

std::size_t TerminalPainter::GlyphLength(std::uint8_t ch) const {
  return LineSetGlyph(ch) != 0 ? 1 : GlyphOf(ch, form_).size();
}

char TerminalPainter::LineSetGlyph(std::uint8_t ch) const {
  const char letter = LineDrawingLetter(ch);
  return letter != 0 ? lines_.Shown(letter) : 0;
}

void TerminalPainter::SwitchLineSet(bool on, std::string& out) {
  const Tristate wanted = on ? Tristate::kOn : Tristate::kOff;
  if (known_.lineSet == wanted) return;
  if (on && !known_.lineSetEnabled) {
    out += lines_.enable;
    known_.lineSetEnabled = true;
  }
  out += on ? lines_.enter : lines_.leave;
  known_.lineSet = wanted;
}

std::string TerminalPainter::GiveBackBytes() const {
  if (!painted_) return {};
  // DECSTBM homes the cursor, so the cursor is placed after it.
  std::string out;
  out += esc::kSgrReset;
  if (UsesLineSet()) out += lines_.leave;
  out += esc::kWholeScreenScrolls;
  out += esc::kAutowrapOn;
  if (shapeChanged_) out += esc::SetCursorStyle(esc::CursorStyle::kTerminalDefault);
  out += esc::Cup(lastRow_, lastCol_);
  out += esc::kShowCursor;
  return out;
}

void TerminalPainter::GiveBack(std::string& out) {
  if (!painted_) return;
  if (known_.colours != Known::Colours::kTerminalDefault) out += esc::kSgrReset;
  known_.colours = Known::Colours::kTerminalDefault;
  if (UsesLineSet()) SwitchLineSet(false, out);
  if (known_.region != Known::Region{1, termRows_}) {
    out += esc::kWholeScreenScrolls;  // which homes the cursor
    known_.region = Known::Region{1, termRows_};
    known_.cursor = Known::Place{1, 1};
  }
  if (known_.autowrap != Tristate::kOn) out += esc::kAutowrapOn;
  known_.autowrap = Tristate::kOn;
  if (shapeChanged_) out += esc::SetCursorStyle(esc::CursorStyle::kTerminalDefault);
  MoveTo(lastRow_, lastCol_, out);
  if (known_.cursorShown != Tristate::kOn) out += esc::kShowCursor;
  known_.cursorShown = Tristate::kOn;
  painted_ = false;
  // The terminal's own shape is not one DECSCUSR can be compared with.
  known_.shape.reset();
  shapeChanged_ = false;
}

void TerminalPainter::Forget() {
  known_ = Known{};
}

void TerminalPainter::AfterCommand(int row, int col) {
  Forget();
  if (row > 0) {
    known_.cursor = Known::Place{std::clamp(row, 1, termRows_), std::clamp(col, 1, termCols_)};
  }
}

}  // namespace yg
