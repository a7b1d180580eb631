#include "keyboard/key_actions.h"

#include <array>

namespace yg {
namespace {

using A = EditAction;

// Character codes 0 to 31 from the keyboard; 32 to 255 are typed.
constexpr std::array<EditAction, 32> kControlCodes = {
    A::kType,             // 0: only from redirected input, as 254
    A::kType,             // 1 Ctrl-A
    A::kWordLeft,         // 2 Ctrl-B
    A::kBreak,            // 3 Ctrl-C
    A::kType,             // 4 Ctrl-D
    A::kEraseToEnd,       // 5 Ctrl-E
    A::kWordRight,        // 6 Ctrl-F
    A::kBell,             // 7 Ctrl-G
    A::kDeleteLeft,       // 8 Backspace
    A::kTab,              // 9 Tab
    A::kInsertOff,        // 10 Ctrl-Enter
    A::kStartOfLine,      // 11 Ctrl-K
    A::kBell,             // 12 Ctrl-L
    A::kAccept,           // 13 Enter
    A::kEndOfLine,        // 14 Ctrl-N
    A::kType,             // 15 Ctrl-O
    A::kType,             // 16 Ctrl-P
    A::kType,             // 17 Ctrl-Q
    A::kInsertToggle,     // 18 Ctrl-R
    A::kType,             // 19 Ctrl-S
    A::kFunctionKeyLine,  // 20 Ctrl-T
    A::kEraseLine,        // 21 Ctrl-U
    A::kType,             // 22 Ctrl-V
    A::kType,             // 23 Ctrl-W
    A::kType,             // 24 Ctrl-X
    A::kType,             // 25 Ctrl-Y
    A::kType,             // 26 Ctrl-Z
    A::kEraseLine,        // 27 Esc
    A::kCursorRight,      // 28 Ctrl-backslash
    A::kCursorLeft,       // 29 Ctrl-]
    A::kBell,             // 30 Ctrl-6
    A::kBell,             // 31 Ctrl-minus
};

// The listed extended keys, as ranges of scan codes.
struct ScanRange {
  std::uint8_t first;
  std::uint8_t last;
  EditAction action;
};
constexpr std::array kExtendedKeys = std::to_array<ScanRange>({
    {scan::kCtrl2, scan::kCtrl2, A::kBell},
    {scan::kShiftTab, scan::kShiftTab, A::kBell},
    {scan::kAltQ, scan::kAltP, A::kBell},  // the top letter row
    {scan::kAltA, scan::kAltL, A::kBell},  // the middle letter row
    {scan::kAltZ, scan::kAltM, A::kBell},  // the bottom letter row
    {scan::kF1, scan::kF10, A::kPutWaiting},
    {scan::kHome, scan::kHome, A::kStartOfLine},
    {scan::kUp, scan::kUp, A::kBell},
    {scan::kPgUp, scan::kPgUp, A::kBell},
    {scan::kLeft, scan::kLeft, A::kCursorLeft},
    {scan::kRight, scan::kRight, A::kCursorRight},
    {scan::kEnd, scan::kEnd, A::kEndOfLine},
    {scan::kDown, scan::kDown, A::kBell},
    {scan::kPgDn, scan::kPgDn, A::kBell},
    {scan::kIns, scan::kIns, A::kInsertToggle},
    {scan::kDel, scan::kDel, A::kDelete},
    {scan::kShiftF1, scan::kAltF10, A::kBell},  // Shift-, Ctrl- and Alt-F1 to F10
    {scan::kCtrlPrtSc, scan::kCtrlPrtSc, A::kBell},
    {scan::kCtrlLeft, scan::kCtrlLeft, A::kWordLeft},
    {scan::kCtrlRight, scan::kCtrlRight, A::kWordRight},
    {scan::kCtrlEnd, scan::kCtrlEnd, A::kEraseToEnd},
    {scan::kCtrlPgDn, scan::kCtrlHome, A::kBell},
    {scan::kAlt1, scan::kAltEquals, A::kBell},  // Alt-1 to Alt-0, Alt-minus, Alt-=
    {scan::kCtrlPgUp, scan::kCtrlPgUp, A::kBell},
    {scan::kF11, scan::kF12, A::kPutWaiting},
    {scan::kShiftF11, scan::kAltF12, A::kBell},  // Shift-, Ctrl- and Alt-F11 and F12
});

}  // namespace

std::optional<EditAction> ExtendedKeyAction(std::uint8_t scan) {
  for (const ScanRange& range : kExtendedKeys) {
    if (scan >= range.first && scan <= range.last) return range.action;
  }
  return std::nullopt;
}

bool IsDiscardedKeyboardCode(std::uint8_t code) {
  return code == 0xFD || code == 0xE0 || code == 0xF0;
}

EditAction ActionOf(PcKey key, bool fromKeyboard) {
  if (fromKeyboard && key == kCtrlBreak) return A::kBreak;
  if (fromKeyboard && IsExtended(key)) return ExtendedKeyAction(key.scan).value_or(A::kDiscard);
  if (fromKeyboard && IsDiscardedKeyboardCode(key.code)) return A::kDiscard;
  return key.code < kControlCodes.size() ? kControlCodes[key.code] : A::kType;
}

std::uint8_t TypedChar(PcKey key, bool fromKeyboard) {
  return !fromKeyboard && key.code == 0 ? 0xFE : key.code;
}

}  // namespace yg
