#include "keyboard/key_table.h"

#include <algorithm>
#include <array>

namespace yg {
namespace {

constexpr PcKey X(std::uint8_t scan) {
  return ExtendedKey(scan);
}
constexpr PcKey C(std::uint8_t code) {
  return CharKey(code);
}

// One PC key in its four forms.
constexpr KeyVariants K(PcKey plain, PcKey shift, PcKey ctrl, PcKey alt) {
  return {plain, shift, ctrl, alt};
}
// A key that has a form under Alt only (Alt with a character key).
constexpr KeyVariants AltOnly(std::uint8_t scan) {
  return {{}, {}, {}, X(scan)};
}
// A key whose PC forms do not depend on the modifiers.
constexpr KeyVariants Same(PcKey key) {
  return {key, key, key, key};
}

// The PC forms of the keys that terminals send as sequences.
constexpr KeyVariants kUp = K(X(72), X(72), X(141), X(152));
constexpr KeyVariants kDown = K(X(80), X(80), X(145), X(160));
constexpr KeyVariants kRight = K(X(77), X(77), X(116), X(157));
constexpr KeyVariants kLeft = K(X(75), X(75), X(115), X(155));
constexpr KeyVariants kHome = K(X(71), X(71), X(119), X(151));
constexpr KeyVariants kEnd = K(X(79), X(79), X(117), X(159));
constexpr KeyVariants kPgUp = K(X(73), X(73), X(132), X(153));
constexpr KeyVariants kPgDn = K(X(81), X(81), X(118), X(161));
constexpr KeyVariants kIns = K(X(82), X(82), X(146), X(162));
constexpr KeyVariants kDel = K(X(83), X(83), X(147), X(163));
constexpr KeyVariants F(int n) {  // F1 to F10
  auto s = static_cast<std::uint8_t>(n - 1);
  return K(X(59 + s), X(84 + s), X(94 + s), X(104 + s));
}
constexpr KeyVariants kF11 = K(X(133), X(135), X(137), X(139));
constexpr KeyVariants kF12 = K(X(134), X(136), X(138), X(140));
// rxvt sends Shift-F3 to Shift-F10 as keys of their own.
constexpr KeyVariants ShiftF(int n) {
  KeyVariants k = F(n);
  return {k.shift, k.shift, k.ctrl, k.alt};
}
// rxvt's Ctrl-arrows arrive as keys of their own too.
constexpr KeyVariants CtrlOf(const KeyVariants& k) {
  return {k.ctrl, k.ctrl, k.ctrl, k.alt};
}
// The program keeps the cursor keys in normal mode, where they send CSI forms;
// an SS3 arrow alone is then PuTTY's Ctrl with the arrow. (In application mode
// it was the arrow itself.) With a modifier parameter it keeps its meaning.
constexpr KeyVariants CtrlAlone(const KeyVariants& k) {
  return {k.ctrl, k.shift, k.ctrl, k.alt};
}
constexpr KeyVariants kShiftTab = K(X(15), X(15), X(148), X(165));
constexpr KeyVariants kBackspace = K(C(8), C(8), C(127), X(14));
constexpr KeyVariants kTab = K(C(9), X(15), X(148), X(165));
constexpr KeyVariants kEnter = K(C(13), C(13), C(10), X(28));
constexpr KeyVariants kKeypadEnter = K(C(13), C(13), C(10), X(166));
constexpr KeyVariants kEsc = K(C(27), C(27), C(27), X(1));
constexpr KeyVariants Keypad(char ch) {
  auto c = C(static_cast<std::uint8_t>(ch));
  return {c, c, {}, {}};
}

template <typename Array, typename Less>
constexpr Array Sorted(Array rows, Less less) {
  std::sort(rows.begin(), rows.end(), less);
  return rows;
}

constexpr bool FormLess(const SequenceRow& a, const SequenceRow& b) {
  return a.form < b.form;
}

constexpr auto kRows =
    Sorted(std::to_array<SequenceRow>({
               // Alt with a key: ESC and the key's byte. Letters come in lower case.
               {"\t", AltOnly(165)},
               {"\r", AltOnly(28)},
               {"'", AltOnly(40)},
               {",", AltOnly(51)},
               {"-", AltOnly(130)},
               {".", AltOnly(52)},
               {"/", AltOnly(53)},
               {"0", AltOnly(129)},
               {"1", AltOnly(120)},
               {"2", AltOnly(121)},
               {"3", AltOnly(122)},
               {"4", AltOnly(123)},
               {"5", AltOnly(124)},
               {"6", AltOnly(125)},
               {"7", AltOnly(126)},
               {"8", AltOnly(127)},
               {"9", AltOnly(128)},
               {";", AltOnly(39)},
               {"=", AltOnly(131)},
               {"OA", CtrlAlone(kUp)},
               {"OB", CtrlAlone(kDown)},
               {"OC", CtrlAlone(kRight)},
               {"OD", CtrlAlone(kLeft)},
               {"OF", kEnd},
               {"OH", kHome},
               {"OM", kKeypadEnter},
               {"OP", F(1)},
               {"OQ", F(2)},
               {"OR", F(3)},
               {"OS", F(4)},
               {"OX", Keypad('=')},
               {"Oa", CtrlOf(kUp)},
               {"Ob", CtrlOf(kDown)},
               {"Oc", CtrlOf(kRight)},
               {"Od", CtrlOf(kLeft)},
               {"Oj", Keypad('*')},
               {"Ok", Keypad('+')},
               {"Ol", Keypad(',')},
               {"Om", Keypad('-')},
               {"On", Keypad('.')},
               {"Oo", Keypad('/')},
               {"Op", Keypad('0')},
               {"Oq", Keypad('1')},
               {"Or", Keypad('2')},
               {"Os", Keypad('3')},
               {"Ot", Keypad('4')},
               {"Ou", Keypad('5')},
               {"Ov", Keypad('6')},
               {"Ow", Keypad('7')},
               {"Ox", Keypad('8')},
               {"Oy", Keypad('9')},
               {"[", AltOnly(26)},
               {"[127u", kBackspace},
               {"[11~", F(1)},
               {"[12~", F(2)},
               {"[13u", kEnter},
               {"[13~", F(3)},
               {"[14~", F(4)},
               {"[15~", F(5)},
               {"[17~", F(6)},
               {"[18~", F(7)},
               {"[19~", F(8)},
               {"[1~", kHome},
               {"[20~", F(9)},
               {"[21~", F(10)},
               {"[23~", kF11},
               {"[24~", kF12},
               {"[25~", ShiftF(3)},
               {"[26~", ShiftF(4)},
               {"[27u", kEsc},
               {"[28~", ShiftF(5)},
               {"[29~", ShiftF(6)},
               {"[2~", kIns},
               {"[31~", ShiftF(7)},
               {"[32~", ShiftF(8)},
               {"[33~", ShiftF(9)},
               {"[34~", ShiftF(10)},
               {"[3~", kDel},
               {"[4~", kEnd},
               // The Pause key as the kitty keyboard protocol reports it: Ctrl-Break.
               {"[57362u", Same(kCtrlBreak)},
               {"[5~", kPgUp},
               {"[6~", kPgDn},
               {"[7~", kHome},
               {"[8u", kBackspace},
               {"[8~", kEnd},
               {"[9u", kTab},
               {"[A", kUp},
               {"[B", kDown},
               {"[C", kRight},
               {"[D", kLeft},
               {"[F", kEnd},
               {"[H", kHome},
               {"[P", F(1)},
               {"[Q", F(2)},
               {"[R", F(3)},
               {"[S", F(4)},
               {"[Z", kShiftTab},
               {"[[A", F(1)},
               {"[[B", F(2)},
               {"[[C", F(3)},
               {"[[D", F(4)},
               {"[[E", F(5)},
               {"[a", kUp},
               {"[b", kDown},
               {"[c", kRight},
               {"[d", kLeft},
               {"\\", AltOnly(43)},
               {"]", AltOnly(27)},
               {"`", AltOnly(41)},
               {"a", AltOnly(30)},
               {"b", AltOnly(48)},
               {"c", AltOnly(46)},
               {"d", AltOnly(32)},
               {"e", AltOnly(18)},
               {"f", AltOnly(33)},
               {"g", AltOnly(34)},
               {"h", AltOnly(35)},
               {"i", AltOnly(23)},
               {"j", AltOnly(36)},
               {"k", AltOnly(37)},
               {"l", AltOnly(38)},
               {"m", AltOnly(50)},
               {"n", AltOnly(49)},
               {"o", AltOnly(24)},
               {"p", AltOnly(25)},
               {"q", AltOnly(16)},
               {"r", AltOnly(19)},
               {"s", AltOnly(31)},
               {"t", AltOnly(20)},
               {"u", AltOnly(22)},
               {"v", AltOnly(47)},
               {"w", AltOnly(17)},
               {"x", AltOnly(45)},
               {"y", AltOnly(21)},
               {"z", AltOnly(44)},
               {"\x7f", AltOnly(14)},
           }),
           FormLess);
static_assert(std::adjacent_find(kRows.begin(), kRows.end(),
                                 [](const auto& a, const auto& b) { return a.form == b.form; }) ==
                  kRows.end(),
              "each form has one row");

}  // namespace

std::span<const SequenceRow> SequenceTable() {
  return kRows;
}

const SequenceRow* FindSequence(std::string_view form) {
  auto it =
      std::lower_bound(kRows.begin(), kRows.end(), form,
                       [](const SequenceRow& row, std::string_view f) { return row.form < f; });
  return it != kRows.end() && it->form == form ? &*it : nullptr;
}

std::optional<PcKey> KeyUnder(const KeyVariants& keys, unsigned modifiers) {
  if (modifiers & (kModAlt | kModMeta)) return keys.alt;
  if (modifiers & kModCtrl) return keys.ctrl;
  if (modifiers & kModShift) return keys.shift;
  return keys.plain;
}

}  // namespace yg
