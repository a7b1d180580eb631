// What a key does: the action of each character code and of each listed
// extended key of the PC key table. The line editor acts on it, and PollKey
// asks it which keys leave a result.
#pragma once

#include <cstdint>
#include <optional>

#include "keyboard/pc_key.h"

namespace yg {

enum class EditAction : std::uint8_t {
  kType,  // the key's character joins the waiting characters
  kAccept,
  kBreak,
  kCursorLeft,
  kCursorRight,
  kStartOfLine,
  kEndOfLine,
  kWordLeft,
  kWordRight,
  kEraseToEnd,
  kEraseLine,
  kInsertOff,  // a command of its own that does nothing but end insert mode
  kDeleteLeft,
  kDelete,
  kTab,
  kInsertToggle,
  kFunctionKeyLine,
  kBell,
  kPutWaiting,  // a listed key without a use: the waiting characters go in, nothing else
  kDiscard,     // consumed without a trace, as if it had not come
};

// What a key does in the editor. Keys from the keyboard are PC keys; without
// fromKeyboard the key is a byte of redirected standard input (code 0 is then
// the byte 0, which types 254).
EditAction ActionOf(PcKey key, bool fromKeyboard);
// The character that a kType key puts into the line.
std::uint8_t TypedChar(PcKey key, bool fromKeyboard);
// The extended keys of the PC key table with their action; none for a key that
// is not listed there.
std::optional<EditAction> ExtendedKeyAction(std::uint8_t scan);
// Character codes that the keyboard delivers only as marks of no listed key.
bool IsDiscardedKeyboardCode(std::uint8_t code);

}  // namespace yg
