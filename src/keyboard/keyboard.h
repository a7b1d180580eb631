// The two keyboard entries of the program: InputLine, an edited entry that
// returns one value, and PollKey, which reports the next key without waiting.
#pragma once

#include <exception>
#include <source_location>

#include "keyboard/key_source.h"
#include "screen/screen.h"
#include "text/text.h"

namespace yg {

// Thrown by PollKey and WaitForKey when no key can come any more: redirected
// input at its end, or a terminal whose input has gone. What that means for the
// run is the caller's decision.
class KeysEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "keys ended"; }
};

class Keyboard {
 public:
  // Keys from the terminal's keyboard (standard input is the console).
  Keyboard(Screen& screen, TextStore& store, KeySource& keys);
  // Keys as the bytes of redirected standard input.
  Keyboard(Screen& screen, TextStore& store, ByteSource& bytes);

  // One edited line at the cursor, accepted with Enter, and its value by the
  // item rules; a refused line is typed again after "Redo from start".
  // Break ends the run (RequestBreak); redirected input that ends in the entry
  // is error 62.
  TempText InputLine(const std::source_location& where = std::source_location::current());

  // The next key as a text, without waiting: empty when none is waiting, one
  // byte for a character key, 0 and the scan code for a listed extended key.
  // Redirected input gives its next byte; at its end KeysEnded is thrown.
  TempText PollKey(const std::source_location& where = std::source_location::current());

  // Blocks until PollKey has something to take, so that a wait for a key need
  // not spin. KeysEnded if the terminal's input has ended.
  void WaitForKey();

 private:
  std::string Edit(const std::source_location& where);
  void EndEnteredLine();

  Screen& screen_;
  TextStore& store_;
  KeySource* keys_ = nullptr;
  ByteSource* bytes_ = nullptr;
  // Redirected input is shown only on a screen that standard output is not taken from.
  bool echo_ = true;
};

}  // namespace yg
