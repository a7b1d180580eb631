// The line editor of an entry as a pure model: the line, the editing position,
// insert mode and the waiting characters, shown through the screen model only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_actions.h"
#include "keyboard/pc_key.h"
#include "screen/screen.h"

namespace yg {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  static constexpr std::size_t kMaxWaiting = 16;

  enum class Step : std::uint8_t { kGoOn, kAccepted, kBreak };

  // An edit of an empty line at the screen's cursor, in overtype mode. With
  // echo off (both standard input and output redirected) nothing is shown. On
  // a terminal of plain lines the line is shown as a typewriter would: glyphs,
  // and steps back over them.
  explicit LineEditor(Screen& screen, bool echo = true);

  // Puts the waiting characters into the line: called when keys come from the
  // keyboard and no further key is waiting.
  void PutWaiting();
  // Before the wait for a key: the cursor shown at the editing position in the
  // shape of the mode.
  void ShowCursor();
  // One key: hides the cursor and acts. After kAccepted the cursor stands at
  // the end of the text; after kBreak the tail has been printed again and the
  // caller ends the run.
  Step HandleKey(PcKey key, bool fromKeyboard = true);

  std::string_view line() const { return line_; }
  std::size_t position() const { return pos_; }
  bool insertMode() const { return insert_; }
  std::string_view waiting() const { return waiting_; }

 private:
  struct Place {
    int row;
    int col;
  };

  // A command other than Accept and Break, once the waiting characters are in.
  void Act(EditAction action);
  // The commands that move the editing position, and those that take bytes out.
  void Move(EditAction action);
  void Erase(EditAction action);
  // Rewrites the line from `from` on, then blanks over what is left of a line
  // that was oldLength long, then sets the cursor to the editing position.
  void Redraw(std::size_t from, std::size_t oldLength);
  void Write(std::size_t index, std::uint8_t byte);
  void PlaceAt(std::size_t index);
  // The cursor standing right after the cell of index - 1 (or at the start).
  void PlaceAfter(std::size_t index);
  void ScrolledUp();
  // The plain-line display: from the cell shown next (plainAt_) to index, by
  // steps back or by writing the bytes between again.
  void PlainMoveTo(std::size_t index);

  Screen& screen_;
  bool echo_;
  bool plain_;
  std::size_t plainAt_ = 0;
  std::string line_;
  std::size_t pos_ = 0;
  bool insert_ = false;
  std::string waiting_;
  Place start_;
  // The screen cell of each index written so far; a scroll moves them up.
  std::vector<Place> placed_;
};

}  // namespace yg
