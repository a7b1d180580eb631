// A key as the PC keyboard delivers it: a character code, or code 0 and the
// scan code of an extended key.
#pragma once

#include <cstdint>

namespace yg {

// Both bytes take part in the comparison, and a default-made key has both at 0, which makes it
// equal to kCtrlBreak rather than an empty value. Where there may be no key, std::optional<PcKey>
// is used instead.
struct PcKey {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// CharKey(0) cannot be told from kCtrlBreak by its value. Keyboard::Edit can make one from a
// redirected zero byte, so the fromKeyboard flag has to travel along with the key.
constexpr PcKey CharKey(std::uint8_t code) {
  return PcKey{code, 0};
}
constexpr PcKey ExtendedKey(std::uint8_t scan) {
  return PcKey{0, scan};
}

// Ctrl-Break: code 0 with scan code 0.
inline constexpr PcKey kCtrlBreak{0, 0};

// True for kCtrlBreak as well, so code that goes on to use the scan code must test for that key
// first, as Keyboard::PollKey does.
constexpr bool IsExtended(PcKey key) {
  return key.code == 0;
}

// Scan codes of the extended keys that terminals' keys stand for, in the order
// of their codes.
namespace scan {
// PollKey hands these numbers to the program as the second byte of its result, so changing a value
// changes what the program reads for that key.
inline constexpr std::uint8_t kAltEsc = 1;
inline constexpr std::uint8_t kCtrl2 = 3;
inline constexpr std::uint8_t kAltBackspace = 14;
inline constexpr std::uint8_t kShiftTab = 15;
// The letters follow the rows of the keyboard, not the alphabet: Q to P are 16 to 25, A to L 30 to
// 38 and Z to M 44 to 50. A code therefore cannot be worked out from the letter.
inline constexpr std::uint8_t kAltQ = 16;
inline constexpr std::uint8_t kAltW = 17;
inline constexpr std::uint8_t kAltE = 18;
inline constexpr std::uint8_t kAltR = 19;
inline constexpr std::uint8_t kAltT = 20;
inline constexpr std::uint8_t kAltY = 21;
inline constexpr std::uint8_t kAltU = 22;
inline constexpr std::uint8_t kAltI = 23;
inline constexpr std::uint8_t kAltO = 24;
inline constexpr std::uint8_t kAltP = 25;
inline constexpr std::uint8_t kAltLeftBracket = 26;
inline constexpr std::uint8_t kAltRightBracket = 27;
inline constexpr std::uint8_t kAltEnter = 28;
inline constexpr std::uint8_t kAltA = 30;
inline constexpr std::uint8_t kAltS = 31;
inline constexpr std::uint8_t kAltD = 32;
inline constexpr std::uint8_t kAltF = 33;
inline constexpr std::uint8_t kAltG = 34;
inline constexpr std::uint8_t kAltH = 35;
inline constexpr std::uint8_t kAltJ = 36;
inline constexpr std::uint8_t kAltK = 37;
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltSemicolon = 39;
inline constexpr std::uint8_t kAltQuote = 40;
inline constexpr std::uint8_t kAltBackquote = 41;
inline constexpr std::uint8_t kAltBackslash = 43;
inline constexpr std::uint8_t kAltZ = 44;
inline constexpr std::uint8_t kAltX = 45;
inline constexpr std::uint8_t kAltC = 46;
inline constexpr std::uint8_t kAltV = 47;
inline constexpr std::uint8_t kAltB = 48;
inline constexpr std::uint8_t kAltN = 49;
inline constexpr std::uint8_t kAltM = 50;
inline constexpr std::uint8_t kAltComma = 51;
inline constexpr std::uint8_t kAltPeriod = 52;
inline constexpr std::uint8_t kAltSlash = 53;
// Only the ends of each run of ten are named; the keys between come from FunctionKey, so F2 to F9
// are 60 to 67.
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kShiftF10 = 93;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kCtrlF10 = 103;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kAltF10 = 113;
inline constexpr std::uint8_t kCtrlPrtSc = 114;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
// The digits 1 to 9 are 119 plus the digit, but 0 comes after 9, as on the keyboard's top row, and
// has 129 rather than 119, which is kCtrlHome.
inline constexpr std::uint8_t kAlt1 = 120;
inline constexpr std::uint8_t kAlt2 = 121;
inline constexpr std::uint8_t kAlt3 = 122;
inline constexpr std::uint8_t kAlt4 = 123;
inline constexpr std::uint8_t kAlt5 = 124;
inline constexpr std::uint8_t kAlt6 = 125;
inline constexpr std::uint8_t kAlt7 = 126;
inline constexpr std::uint8_t kAlt8 = 127;
inline constexpr std::uint8_t kAlt9 = 128;
inline constexpr std::uint8_t kAlt0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;
inline constexpr std::uint8_t kCtrlPgUp = 132;
// F11 and F12 lie outside the runs of ten and come in pairs, one pair for each modifier.
// FunctionKey does not reach them: FunctionKey(kF1, 11) would be 69, not 133.
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kCtrlIns = 146;
inline constexpr std::uint8_t kCtrlDel = 147;
inline constexpr std::uint8_t kCtrlTab = 148;
// From here to kAltDel each code is that of the key alone plus 80: Home 71 gives 151 and Del 83
// gives 163. The Ctrl codes of the same keys follow no such rule.
inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPgUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPgDn = 161;
inline constexpr std::uint8_t kAltIns = 162;
inline constexpr std::uint8_t kAltDel = 163;
inline constexpr std::uint8_t kAltTab = 165;
inline constexpr std::uint8_t kAltKeypadEnter = 166;

// F1 to F10 come in four runs of ten codes: Fn of the run that starts at first
// (kF1, kShiftF1, kCtrlF1 or kAltF1).
constexpr std::uint8_t FunctionKey(std::uint8_t first, int n) {
  // n counts from 1 and must be at most 10, as nothing here limits it. FunctionKey(kShiftF1, 10)
  // is 84 + 10 - 1 = 93, which is kShiftF10; an n of 11 would give 94, which is already kCtrlF1.
  return static_cast<std::uint8_t>(first + n - 1);
}
}  // namespace scan

}  // namespace yg
