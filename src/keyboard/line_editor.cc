#include "keyboard/line_editor.h"

#include <algorithm>

namespace yg {
namespace {

using A = EditAction;

// Commands that switch insert mode off before they act.
bool EndsInsertMode(EditAction action) {
  switch (action) {
    case A::kAccept:
    case A::kBreak:
    case A::kCursorLeft:
    case A::kCursorRight:
    case A::kStartOfLine:
    case A::kEndOfLine:
    case A::kWordLeft:
    case A::kWordRight:
    case A::kEraseToEnd:
    case A::kEraseLine:
    case A::kInsertOff:
      return true;
    default:
      return false;
  }
}

bool IsWordByte(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

constexpr std::size_t kTabStop = 8;

}  // namespace

LineEditor::LineEditor(Screen& screen, bool echo)
    : screen_(screen),
      echo_(echo),
      plain_(echo && screen.plainLines()),
      start_{screen.row(), screen.col()} {
  // From the row-full state the first byte's cell is known only once written.
  if (start_.col <= screen_.cols()) placed_.push_back(start_);
}

void LineEditor::ShowCursor() {
  if (!echo_) return;
  PlaceAt(pos_);
  screen_.SetCursorShape(insert_ ? CursorShape::kHalfBlock : CursorShape::kUnderline);
  screen_.SetCursorVisible(true);
}

LineEditor::Step LineEditor::HandleKey(PcKey key, bool fromKeyboard) {
  if (echo_) screen_.SetCursorVisible(false);
  EditAction action = ActionOf(key, fromKeyboard);
  // A discarded key must not split the group of characters around it.
  if (action == A::kDiscard) return Step::kGoOn;
  if (action == A::kType) {
    if (waiting_.size() == kMaxWaiting) PutWaiting();
    waiting_.push_back(static_cast<char>(TypedChar(key, fromKeyboard)));
    return Step::kGoOn;
  }
  PutWaiting();
  if (EndsInsertMode(action)) insert_ = false;
  if (action == A::kAccept) {
    if (echo_) PlaceAt(line_.size());
    return Step::kAccepted;
  }
  if (action == A::kBreak) {
    // Printed as ordinary text, where control codes act, from the cursor on.
    if (echo_) screen_.PrintText(std::string_view(line_).substr(pos_));
    return Step::kBreak;
  }
  Act(action);
  if (echo_) PlaceAt(pos_);
  return Step::kGoOn;
}

void LineEditor::Act(EditAction action) {
  switch (action) {
    case A::kCursorLeft:
    case A::kCursorRight:
    case A::kStartOfLine:
    case A::kEndOfLine:
    case A::kWordLeft:
    case A::kWordRight:
      Move(action);
      break;
    case A::kEraseToEnd:
    case A::kEraseLine:
    case A::kDeleteLeft:
    case A::kDelete:
      Erase(action);
      break;
    case A::kTab:
      waiting_.assign(kTabStop - pos_ % kTabStop, ' ');
      PutWaiting();
      break;
    case A::kInsertToggle:
      insert_ = !insert_;
      break;
    case A::kFunctionKeyLine:
      screen_.SetFunctionKeyLine(!screen_.functionKeyLineShown());
      break;
    case A::kBell:
      screen_.Bell();
      break;
    default:  // kInsertOff and kPutWaiting: done before the switch
      break;
  }
}

void LineEditor::Move(EditAction action) {
  switch (action) {
    case A::kCursorLeft:
      if (pos_ > 0) --pos_;
      break;
    case A::kCursorRight:
      if (pos_ < line_.size()) {
        ++pos_;
      } else {
        waiting_.push_back(' ');  // joins the waiting characters like a typed blank
      }
      break;
    case A::kStartOfLine:
      pos_ = 0;
      break;
    case A::kEndOfLine:
      pos_ = line_.size();
      break;
    case A::kWordLeft:
      while (pos_ > 0 && !IsWordByte(line_[pos_ - 1])) --pos_;
      while (pos_ > 0 && IsWordByte(line_[pos_ - 1])) --pos_;
      break;
    default:  // kWordRight
      while (pos_ < line_.size() && IsWordByte(line_[pos_])) ++pos_;
      while (pos_ < line_.size() && !IsWordByte(line_[pos_])) ++pos_;
      break;
  }
}

void LineEditor::Erase(EditAction action) {
  const std::size_t oldLength = line_.size();
  switch (action) {
    case A::kEraseToEnd:
      line_.resize(pos_);
      break;
    case A::kEraseLine:
      line_.clear();
      pos_ = 0;
      break;
    case A::kDeleteLeft:
      if (line_.empty()) return;
      if (pos_ > 0) --pos_;
      line_.erase(pos_, 1);
      break;
    default:  // kDelete
      if (pos_ == line_.size()) return;
      line_.erase(pos_, 1);
      break;
  }
  Redraw(pos_, oldLength);
}

void LineEditor::PutWaiting() {
  if (waiting_.empty()) return;
  const std::size_t n = waiting_.size();
  const std::size_t oldLength = line_.size();
  const std::size_t newLength = insert_ ? oldLength + n : std::max(oldLength, pos_ + n);
  if (newLength > kMaxLength) {
    screen_.Bell();  // the whole group is dropped, with one bell
    waiting_.clear();
    return;
  }
  if (insert_) {
    line_.insert(pos_, waiting_);
  } else {
    line_.replace(pos_, std::min(n, oldLength - pos_), waiting_);
  }
  waiting_.clear();
  const std::size_t from = pos_;
  pos_ += n;
  Redraw(from, oldLength);
}

void LineEditor::Redraw(std::size_t from, std::size_t oldLength) {
  if (!echo_) return;
  if (plain_) {
    // The bytes before `from` are unchanged, so they may be written again.
    PlainMoveTo(from);
    for (; plainAt_ < std::max(line_.size(), oldLength); ++plainAt_) {
      screen_.EchoPlain(plainAt_ < line_.size() ? static_cast<std::uint8_t>(line_[plainAt_]) : ' ');
    }
    PlainMoveTo(pos_);
    return;
  }
  for (std::size_t i = from; i < line_.size(); ++i) {
    Write(i, static_cast<std::uint8_t>(line_[i]));
  }
  for (std::size_t i = std::max(from, line_.size()); i < oldLength; ++i) Write(i, ' ');
  PlaceAt(pos_);
}

void LineEditor::Write(std::size_t index, std::uint8_t byte) {
  if (index < placed_.size()) {
    screen_.PlaceCursor(placed_[index].row, placed_[index].col);
    screen_.ShowChar(byte);
    return;
  }
  // A new cell follows the last one written, as printed text wraps.
  PlaceAfter(index);
  if (screen_.col() > screen_.cols() && screen_.row() >= screen_.windowBottom()) ScrolledUp();
  screen_.ShowChar(byte);
  placed_.push_back({screen_.row(), screen_.col() - 1});
}

void LineEditor::PlaceAt(std::size_t index) {
  if (plain_) {
    PlainMoveTo(index);
    return;
  }
  if (index < placed_.size()) {
    screen_.PlaceCursor(placed_[index].row, placed_[index].col);
    return;
  }
  PlaceAfter(index);
  if (screen_.col() <= screen_.cols()) {
    placed_.push_back({screen_.row(), screen_.col()});
    return;
  }
  // Just past the last column: the cursor is shown at the start of the next
  // row, and that cell is written so that the row is there to show it in.
  Write(index, index < line_.size() ? static_cast<std::uint8_t>(line_[index]) : ' ');
  screen_.PlaceCursor(placed_[index].row, placed_[index].col);
}

void LineEditor::PlaceAfter(std::size_t index) {
  if (index == 0) {
    screen_.PlaceCursor(start_.row, start_.col);
  } else {
    const Place& before = placed_[index - 1];
    screen_.PlaceCursor(before.row, before.col + 1);
  }
}

void LineEditor::PlainMoveTo(std::size_t index) {
  for (; plainAt_ > index; --plainAt_) screen_.EchoStepBack();
  for (; plainAt_ < index; ++plainAt_)
    screen_.EchoPlain(static_cast<std::uint8_t>(line_[plainAt_]));
}

void LineEditor::ScrolledUp() {
  // The window scrolls before the next cell is written; the fixed last row stays.
  for (Place& place : placed_) {
    if (place.row <= screen_.windowBottom()) --place.row;
  }
  if (start_.row <= screen_.windowBottom()) --start_.row;
}

}  // namespace yg
