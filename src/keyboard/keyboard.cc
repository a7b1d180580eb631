/*
 * Turns typed keys, or the bytes of redirected input, into texts in the store. The constructor
 * used sets either keys_ or bytes_ and leaves the other null, and the methods choose their source
 * by that. InputLine repeats Edit, which feeds a fresh LineEditor until a line is accepted, and
 * then scans the line for its value; PollKey takes keys without the editor.
 */
#include "keyboard/keyboard.h"

#include <string>

#include "keyboard/item_scan.h"
#include "keyboard/key_actions.h"
#include "keyboard/line_editor.h"
#include "runtime/failure.h"
#include "runtime/messages.h"
#include "runtime/run_end.h"

namespace yg {

Keyboard::Keyboard(Screen& screen, TextStore& store, KeySource& keys)
    : screen_(screen), store_(store), keys_(&keys) {}

Keyboard::Keyboard(Screen& screen, TextStore& store, ByteSource& bytes)
    : screen_(screen), store_(store), bytes_(&bytes), echo_(!screen.redirected()) {}

TempText Keyboard::InputLine(const std::source_location& where) {
  for (;;) {
    std::string line = Edit(where);
    EndEnteredLine();
    if (std::optional<std::string_view> value = ScanItem(line)) {
      try {
        return TempText::Make(store_, std::string(*value), where);
      } catch (const Failure& failure) {
        // Only errors 14 and 16 are answered here, with their message and another entry; other
        // failures go on to the caller.
        if (failure.code() != kOutOfStringSpace && failure.code() != kStringFormulaTooComplex) {
          throw;
        }
        screen_.PrintLineEnd();
        screen_.PrintText(MessageText(failure.code()));
      }
    }
    screen_.PrintLineEnd();
    screen_.PrintLine(MessageText(kRedoFromStart));
  }
}

std::string Keyboard::Edit(const std::source_location& where) {
  LineEditor editor(screen_, echo_);
  for (;;) {
    LineEditor::Step step;
    if (keys_ != nullptr) {
      // Keys typed ahead go into the line as one group.
      if (!keys_->KeyWaiting()) editor.PutWaiting();
      editor.ShowCursor();
      std::optional<PcKey> key = keys_->NextKey();
      if (!key) Raise(kInputPastEndOfFile, where);
      step = editor.HandleKey(*key, true);
    } else {
      editor.ShowCursor();
      std::optional<std::uint8_t> byte = bytes_->NextByte();
      if (!byte) Raise(kInputPastEndOfFile, where);
      // Redirected bytes are never put into the line from here: the editor does that at a command
      // or when 16 are already waiting. The false tells it that the byte is no typed key.
      step = editor.HandleKey(CharKey(*byte), false);
    }
    if (step == LineEditor::Step::kAccepted) return std::string(editor.line());
    if (step == LineEditor::Step::kBreak) RequestBreak();
  }
}

void Keyboard::EndEnteredLine() {
  // With standard output redirected the line end goes there and, when the
  // editing was shown, to the screen as well.
  screen_.PrintLineEnd();
  if (screen_.redirected() && echo_) screen_.ScreenLineEnd();
}

TempText Keyboard::PollKey(const std::source_location& where) {
  if (bytes_ != nullptr) {
    std::optional<std::uint8_t> byte = bytes_->NextByte();
    if (!byte) throw KeysEnded();
    return TempText::Make(store_, std::string(1, static_cast<char>(*byte)), where);
  }
  while (keys_->KeyWaiting()) {
    PcKey key = *keys_->NextKey();
    if (IsExtended(key)) {
      // Ctrl-Break and the extended keys that are not listed leave no result.
      if (key == kCtrlBreak || !ExtendedKeyAction(key.scan)) continue;
      // Built from a character list so that the leading zero byte is kept: a listed key with scan
      // code 72 gives the bytes 0 and 72.
      return TempText::Make(store_, std::string{'\0', static_cast<char>(key.scan)}, where);
    }
    if (IsDiscardedKeyboardCode(key.code)) continue;
    return TempText::Make(store_, std::string(1, static_cast<char>(key.code)), where);
  }
  // Also reached when the waiting keys were all dropped above.
  return TempText::Make(store_, std::string(), where);
}

void Keyboard::WaitForKey() {
  // With redirected input this returns at once, and PollKey finds the end.
  if (keys_ != nullptr && !keys_->WaitForKey()) throw KeysEnded();
}

}  // namespace yg
