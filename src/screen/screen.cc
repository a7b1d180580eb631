/*
 * Keeps a grid of characters in memory with a cursor and a current attribute, and applies
 * printing, clearing, cursor moves and scrolling to it. PrintText first runs FirstOperation, which
 * takes the screen over and makes up a scroll left from opening, then sends the text to redirected
 * standard output, to plain lines or to the grid. On the grid the rows above the last form the
 * window that scrolls. Scrolls and bells are counted in pending_ until TakePending collects them.
 */
#include "screen/screen.h"

#include <algorithm>

#include "runtime/failure.h"

namespace yg {

namespace {
constexpr int kTabWidth = 8;
}  // namespace

std::uint8_t AttributeOf(int fg, int bg) {
  // Foreground 20 on background 1 gives 0x80 | 0x10 | 0x04 = 0x94. Backgrounds 8 to 15 fold onto 0
  // to 7, because bit 7 is taken by blink.
  int blink = fg >= colour::kBlink ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((bg % 8) << 4) | (fg % 16));
}

Screen::Screen(ScreenSize size)
    : size_(size), cells_(static_cast<std::size_t>(size.cols * size.rows)) {}

void Screen::OpenScreen(int row, int col, bool stdoutRedirected, TerminalShows shows,
                        GlyphForm linesForm) {
  row_ = std::clamp(row, 1, size_.rows);
  col_ = std::clamp(col, 1, size_.cols);
  if (row_ == size_.rows) {
    row_ = windowBottom();
    scrollAtFirstOperation_ = true;
  }
  fg_ = colour::kLightGrey;
  bg_ = colour::kBlack;
  attr_ = AttributeOf(fg_, bg_);
  plain_ = shows != TerminalShows::kGrid;
  cursorVisible_ = true;
  cursorShape_ = startShape_ = CursorShape::kUnderline;
  stdout_.Open(stdoutRedirected);
  plainOut_ = LineOutput(linesForm);
}

void Screen::FirstOperation() {
  if (takenOver_) return;
  takenOver_ = true;
  cursorVisible_ = false;
  if (scrollAtFirstOperation_) {
    scrollAtFirstOperation_ = false;
    Scroll();
  }
}

void Screen::RestoreScreen() {
  if (functionKeyLine_) {
    functionKeyLine_ = false;
    FillRow(size_.rows, attr_);
  }
  cursorVisible_ = true;
  cursorShape_ = startShape_;
}

void Screen::ReleaseScreen() {
  cursorVisible_ = true;
  cursorShape_ = startShape_;
}

void Screen::ReclaimScreen(int row, int col) {
  row_ = std::clamp(row, 1, size_.rows);
  col_ = std::clamp(col, 1, size_.cols);
  // From the fixed row this puts the cursor at column 1 of the window's last row and scrolls, so
  // the command's last lines move up with the window.
  if (row_ == size_.rows) GridLineEnd();
  cursorVisible_ = false;
}

void Screen::ClearScreen() {
  FirstOperation();
  for (int r = 1; r < size_.rows; ++r) FillRow(r, attr_);
  if (functionKeyLine_) {
    // The labels are drawn again rather than kept, so that they take on the colours now in force.
    SetFunctionKeyLine(true);
  } else {
    FillRow(size_.rows, attr_);
  }
  row_ = 1;
  col_ = 1;
}

void Screen::SetColour(int fg, int bg, const std::source_location& where) {
  FirstOperation();
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) Raise(kIllegalFunctionCall, where);
  fg_ = fg;
  bg_ = bg;
  attr_ = AttributeOf(fg, bg);
}

void Screen::LocateCursor(int row, int col, const std::source_location& where) {
  FirstOperation();
  // With 25 rows, row 25 can be reached only while the function-key line is off.
  bool rowRefused = row < 1 || row > size_.rows || (row == size_.rows && functionKeyLine_);
  if (rowRefused || col < 1 || col > size_.cols) Raise(kIllegalFunctionCall, where);
  row_ = row;
  col_ = col;
}

void Screen::PrintText(std::string_view text) {
  FirstOperation();
  if (stdout_.redirected()) {
    stdout_.Print(text);
  } else if (plain_) {
    plainOut_.Print(text);
  } else {
    PrintToScreen(text);
  }
}

void Screen::PrintLine(std::string_view text) {
  PrintText(text);
  PrintLineEnd();
}

void Screen::PrintToScreen(std::string_view text) {
  // Row fit: a text that would pass the last column starts on the next row.
  auto n = static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20));
  // After a full row of 80, col_ is 81 and the room left is 0, so any text that is not empty moves
  // to the next row here.
  if (col_ > 1 && n > size_.cols + 1 - col_) GridLineEnd();
  // A text that fits the rest of its row and holds no control byte goes in at once.
  bool plain = std::none_of(text.begin(), text.end(),
                            [](char c) { return static_cast<std::uint8_t>(c) < 0x20; });
  // Ten characters at column 71 of 80 still go in here and leave col_ at 81, with no line end yet.
  if (plain && col_ <= size_.cols && n <= size_.cols + 1 - col_) {
    for (char c : text) cells_[Index(row_, col_++)] = Cell{static_cast<std::uint8_t>(c), attr_};
    return;
  }
  for (char c : text) ScreenByte(static_cast<std::uint8_t>(c));
}

void Screen::ScreenByte(std::uint8_t byte) {
  const int last = size_.cols;
  switch (byte) {
    case 0x07:
      Bell();
      break;
    case 0x09:
      // A tab overwrites cells with blanks, at least one: from column 1 it fills 1 to 8 and stops
      // at 9. It also stops once the row is full, so it does not run on into the next row.
      do {
        ShowChar(' ');
      } while (col_ <= last && (col_ - 1) % kTabWidth != 0);
      break;
    case 0x0A:
    case 0x0D:
      GridLineEnd();
      break;
    case 0x0B:
      row_ = 1;
      col_ = 1;
      break;
    case 0x0C:
      ClearScreen();
      break;
    case 0x1C:  // right
      // Moving right past the row's end goes to the start of the next row, but on the window's
      // last row the cursor stays, since cursor moves do not scroll.
      if (col_ < last) {
        ++col_;
      } else if (row_ < windowBottom()) {
        ++row_;
        col_ = 1;
      }
      break;
    case 0x1D:  // left
      // From the row-full state one step left lands on the last column, the cell just written.
      if (col_ > last) {
        col_ = last;
      } else if (col_ > 1) {
        --col_;
      } else if (row_ != 1 && row_ != size_.rows) {
        --row_;
        col_ = last;
      }
      break;
    case 0x1E:  // up
      if (row_ != 1 && row_ != size_.rows) --row_;
      break;
    case 0x1F:  // down
      if (row_ < windowBottom()) ++row_;
      break;
    default:
      ShowChar(byte);
      break;
  }
}

void Screen::ShowChar(std::uint8_t byte) {
  // The wrap waits for the next character, so filling the last cell of the window does not scroll
  // it by itself.
  if (col_ > size_.cols) GridLineEnd();
  cells_[Index(row_, col_)] = Cell{byte, attr_};
  ++col_;
}

void Screen::ScreenLineEnd() {
  if (plain_) {
    plainOut_.LineEnd();
  } else {
    GridLineEnd();
  }
}

void Screen::GridLineEnd() {
  col_ = 1;
  if (row_ < windowBottom()) {
    ++row_;
    return;
  }
  // On the window's last row, and on the fixed row below it, the window scrolls.
  row_ = windowBottom();
  Scroll();
}

void Screen::PrintLineEnd() {
  if (stdout_.redirected()) {
    stdout_.LineEnd();
  } else {
    ScreenLineEnd();
  }
}

void Screen::EchoPlain(std::uint8_t byte) {
  plainOut_.Glyph(byte);
}

void Screen::EchoStepBack() {
  plainOut_.StepBack();
}

void Screen::Bell() {
  if (plain_) {
    plainOut_.Bell();
  } else {
    ++pending_.bells;
  }
}

void Screen::PlaceCursor(int row, int col) {
  row_ = std::clamp(row, 1, size_.rows);
  col_ = std::clamp(col, 1, size_.cols + 1);
}

void Screen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
}

void Screen::SetCursorShape(CursorShape shape) {
  cursorShape_ = shape;
}

void Screen::SetFunctionKeyLine(bool shown) {
  functionKeyLine_ = shown;
  FillRow(size_.rows, attr_);
  if (!shown) return;
  // In 80 columns label 10 starts at column 73, and label 11 would need column 81, which ends the
  // loop. Only ch is set, so the digits keep the attribute FillRow just gave the row.
  for (int label = 1; (label - 1) * kTabWidth < size_.cols; ++label) {
    std::string number = std::to_string(label);
    int col = (label - 1) * kTabWidth + 1;
    for (char digit : number) {
      // In 73 columns label 10 has room for its first digit only.
      if (col > size_.cols) break;
      cells_[Index(size_.rows, col++)].ch = static_cast<std::uint8_t>(digit);
    }
  }
}

void Screen::WriteTeletype(std::string_view bytes) {
  if (plain_) {
    plainOut_.Append(bytes);
    return;
  }
  for (char c : bytes) {
    switch (c) {
      case '\r':
        col_ = 1;
        break;
      case '\n':
        // Here LF keeps the column, and only CR returns it to 1. Bytes other than these two,
        // control bytes included, are stored as characters.
        if (row_ < windowBottom()) {
          ++row_;
        } else {
          row_ = windowBottom();
          Scroll();
        }
        break;
      default:
        if (col_ > size_.cols) {
          col_ = 1;
          if (row_ < windowBottom()) {
            ++row_;
          } else {
            row_ = windowBottom();
            Scroll();
          }
        }
        cells_[Index(row_, col_)].ch = static_cast<std::uint8_t>(c);
        ++col_;
        break;
    }
  }
}

void Screen::WriteStandardOutput(std::string_view bytes) {
  if (!stdout_.redirected()) {
    WriteTeletype(bytes);
    return;
  }
  stdout_.Append(bytes);
  for (char c : bytes) {
    if (c == '\n') {
      col_ = 1;
      // The cursor stops at the window's last row without scrolling, as these bytes went to the
      // redirected stream and changed no cell.
      if (row_ < windowBottom()) ++row_;
    }
  }
}

Screen::Pending Screen::TakePending() {
  Pending taken = pending_;
  pending_ = Pending{};
  return taken;
}

std::string Screen::TakeRedirectedBytes() {
  return stdout_.Take();
}

std::string Screen::TakePlainBytes() {
  return plainOut_.Take();
}

void Screen::Scroll() {
  const auto width = static_cast<std::size_t>(size_.cols);
  const int bottom = windowBottom();
  // With 25 rows of 80, cells 80 to 1919 move down to 0 to 1839, and row 24 is then blanked. The
  // fixed row starts at cell 1920 and is not touched.
  std::move(cells_.begin() + static_cast<std::ptrdiff_t>(width),
            cells_.begin() + static_cast<std::ptrdiff_t>(width * static_cast<std::size_t>(bottom)),
            cells_.begin());
  FillRow(bottom, attr_);
  // The painter repeats this count as line feeds on the terminal, so a scroll missed here would
  // cost it a repaint of the moved rows.
  ++pending_.scrolls;
}

void Screen::FillRow(int row, std::uint8_t attr) {
  auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(Index(row, 1));
  std::fill(begin, begin + size_.cols, Cell{' ', attr});
}

}  // namespace yg
