/*
 * Turns the text of a terminal key sequence, without its leading ESC, and a mask of modifiers into
 * a PC key. Constant key definitions, each holding a plain, Shift, Ctrl and Alt form, fill a table
 * that is sorted and checked for duplicates while compiling, so nothing here changes at run time.
 * The decoder's EmitForm first finds the row with FindSequence, then lets KeyUnder pick one of the
 * four forms. Modifiers are not part of a row's text: ESC [ 1 ; 5 A is looked up as "[A" with Ctrl
 * and gives Ctrl-Up.
 */
#include "keyboard/key_table.h"

#include <algorithm>
#include <array>

namespace yg {
namespace {

// X and C take the same argument type, so the compiler cannot catch a mix-up: C(9) is the Tab
// character, X(9) the extended key with scan code 9.
constexpr PcKey X(std::uint8_t scanCode) {
  return ExtendedKey(scanCode);
}
constexpr PcKey C(std::uint8_t code) {
  return CharKey(code);
}

// One PC key in its four forms.
constexpr KeyVariants K(PcKey plain, PcKey shift, PcKey ctrl, PcKey alt) {
  return {plain, shift, ctrl, alt};
}
// A key that has a form under Alt only (Alt with a character key).
constexpr KeyVariants AltOnly(std::uint8_t altScan) {
  // The three empty forms come back from KeyUnder as no key, which the decoder reports as an
  // unknown press.
  return {{}, {}, {}, X(altScan)};
}
// A key whose PC forms do not depend on the modifiers.
constexpr KeyVariants Same(PcKey key) {
  return {key, key, key, key};
}

// The PC forms of the keys that terminals send as sequences.
constexpr KeyVariants kUp = K(X(scan::kUp), X(scan::kUp), X(scan::kCtrlUp), X(scan::kAltUp));
// Shift repeats the plain key for the arrows and the six keys after them, so Shift-Down is plain
// Down, while Ctrl and Alt lead to scan codes of their own.
constexpr KeyVariants kDown =
    K(X(scan::kDown), X(scan::kDown), X(scan::kCtrlDown), X(scan::kAltDown));
constexpr KeyVariants kRight =
    K(X(scan::kRight), X(scan::kRight), X(scan::kCtrlRight), X(scan::kAltRight));
constexpr KeyVariants kLeft =
    K(X(scan::kLeft), X(scan::kLeft), X(scan::kCtrlLeft), X(scan::kAltLeft));
constexpr KeyVariants kHome =
    K(X(scan::kHome), X(scan::kHome), X(scan::kCtrlHome), X(scan::kAltHome));
constexpr KeyVariants kEnd = K(X(scan::kEnd), X(scan::kEnd), X(scan::kCtrlEnd), X(scan::kAltEnd));
constexpr KeyVariants kPgUp =
    K(X(scan::kPgUp), X(scan::kPgUp), X(scan::kCtrlPgUp), X(scan::kAltPgUp));
constexpr KeyVariants kPgDn =
    K(X(scan::kPgDn), X(scan::kPgDn), X(scan::kCtrlPgDn), X(scan::kAltPgDn));
constexpr KeyVariants kIns = K(X(scan::kIns), X(scan::kIns), X(scan::kCtrlIns), X(scan::kAltIns));
constexpr KeyVariants kDel = K(X(scan::kDel), X(scan::kDel), X(scan::kCtrlDel), X(scan::kAltDel));
// n counts from 1 and must stay within 10; F11 and F12 have constants of their own in all four
// forms and are spelled out below.
constexpr KeyVariants F(int n) {  // F1 to F10
  return K(X(scan::FunctionKey(scan::kF1, n)), X(scan::FunctionKey(scan::kShiftF1, n)),
           X(scan::FunctionKey(scan::kCtrlF1, n)), X(scan::FunctionKey(scan::kAltF1, n)));
}
constexpr KeyVariants kF11 =
    K(X(scan::kF11), X(scan::kShiftF11), X(scan::kCtrlF11), X(scan::kAltF11));
constexpr KeyVariants kF12 =
    K(X(scan::kF12), X(scan::kShiftF12), X(scan::kCtrlF12), X(scan::kAltF12));
// rxvt sends Shift-F3 to Shift-F10 as keys of their own.
constexpr KeyVariants ShiftF(int n) {
  // The Shift form moves into the plain place because the number alone already says Shift: ESC [
  // 25 ~ carries no modifier and gives Shift-F3. ESC [ 25 ^ is looked up as "[25~" with Ctrl and
  // gives Ctrl-F3.
  KeyVariants k = F(n);
  return {k.shift, k.shift, k.ctrl, k.alt};
}
// rxvt's Ctrl-arrows arrive as keys of their own too.
constexpr KeyVariants CtrlOf(const KeyVariants& k) {
  // ESC O a has no modifier parameter, so the plain place must hold the Ctrl form. Alt stays apart
  // for the case of an extra ESC in front: ESC ESC O a gives Alt-Up.
  return {k.ctrl, k.ctrl, k.ctrl, k.alt};
}
// The program keeps the cursor keys in normal mode, where they send CSI forms;
// an SS3 arrow alone is then PuTTY's Ctrl with the arrow. (In application mode
// it was the arrow itself.) With a modifier parameter it keeps its meaning.
constexpr KeyVariants CtrlAlone(const KeyVariants& k) {
  // Only the plain place changes: ESC O A gives Ctrl-Up, but ESC O 1 ; 2 A names Shift and gives
  // plain Up.
  return {k.ctrl, k.shift, k.ctrl, k.alt};
}
// The sequence "[Z" itself means Shift-Tab, so the plain place holds it too; only Ctrl or Alt in
// the parameter leads elsewhere.
constexpr KeyVariants kShiftTab =
    K(X(scan::kShiftTab), X(scan::kShiftTab), X(scan::kCtrlTab), X(scan::kAltTab));
// Serves the numbered reports only: ESC [ 127 ; 5 u gives character 127. A bare byte 8 or 127
// becomes character 8 in the decoder without a lookup.
constexpr KeyVariants kBackspace = K(C(8), C(8), C(127), X(scan::kAltBackspace));
constexpr KeyVariants kTab = K(C(9), X(scan::kShiftTab), X(scan::kCtrlTab), X(scan::kAltTab));
constexpr KeyVariants kEnter = K(C(13), C(13), C(10), X(scan::kAltEnter));
constexpr KeyVariants kKeypadEnter = K(C(13), C(13), C(10), X(scan::kAltKeypadEnter));
constexpr KeyVariants kEsc = K(C(27), C(27), C(27), X(scan::kAltEsc));
// Under Ctrl or Alt these keys have no form, so such a press is dropped as unknown and does not
// type the bare character.
constexpr KeyVariants Keypad(char ch) {
  auto c = C(static_cast<std::uint8_t>(ch));
  return {c, c, {}, {}};
}

// Takes the array by value and hands back the sorted copy, which lets a constexpr table be
// initialised from rows in any order.
template <typename Array, typename Less>
constexpr Array Sorted(Array rows, Less less) {
  std::sort(rows.begin(), rows.end(), less);
  return rows;
}

// Must order forms just as the comparison in FindSequence does, or the binary search would miss
// rows.
constexpr bool FormLess(const SequenceRow& a, const SequenceRow& b) {
  return a.form < b.form;
}

// A form has to be spelled as the decoder builds it. Letter endings drop the leading 1, while "~"
// and "u" endings keep their number. Case matters after "O" and "[": "OA" and "Oa" are different
// rows. Alt with a letter arrives in lower case, and Alt with Backspace as 7F even if the terminal
// sent 08, so neither needs a second row. The rows "[" and "o" also serve ESC [ and ESC O when
// nothing follows in time.
constexpr auto kRows =
    Sorted(std::to_array<SequenceRow>({
               // Alt with a key: ESC and the key's byte. Letters come in lower case.
               {"\t", AltOnly(scan::kAltTab)},
               {"\r", AltOnly(scan::kAltEnter)},
               {"'", AltOnly(scan::kAltQuote)},
               {",", AltOnly(scan::kAltComma)},
               {"-", AltOnly(scan::kAltMinus)},
               {".", AltOnly(scan::kAltPeriod)},
               {"/", AltOnly(scan::kAltSlash)},
               {"0", AltOnly(scan::kAlt0)},
               {"1", AltOnly(scan::kAlt1)},
               {"2", AltOnly(scan::kAlt2)},
               {"3", AltOnly(scan::kAlt3)},
               {"4", AltOnly(scan::kAlt4)},
               {"5", AltOnly(scan::kAlt5)},
               {"6", AltOnly(scan::kAlt6)},
               {"7", AltOnly(scan::kAlt7)},
               {"8", AltOnly(scan::kAlt8)},
               {"9", AltOnly(scan::kAlt9)},
               {";", AltOnly(scan::kAltSemicolon)},
               {"=", AltOnly(scan::kAltEquals)},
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
               {"[", AltOnly(scan::kAltLeftBracket)},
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
               {"\\", AltOnly(scan::kAltBackslash)},
               {"]", AltOnly(scan::kAltRightBracket)},
               {"`", AltOnly(scan::kAltBackquote)},
               {"a", AltOnly(scan::kAltA)},
               {"b", AltOnly(scan::kAltB)},
               {"c", AltOnly(scan::kAltC)},
               {"d", AltOnly(scan::kAltD)},
               {"e", AltOnly(scan::kAltE)},
               {"f", AltOnly(scan::kAltF)},
               {"g", AltOnly(scan::kAltG)},
               {"h", AltOnly(scan::kAltH)},
               {"i", AltOnly(scan::kAltI)},
               {"j", AltOnly(scan::kAltJ)},
               {"k", AltOnly(scan::kAltK)},
               {"l", AltOnly(scan::kAltL)},
               {"m", AltOnly(scan::kAltM)},
               {"n", AltOnly(scan::kAltN)},
               {"o", AltOnly(scan::kAltO)},
               {"p", AltOnly(scan::kAltP)},
               {"q", AltOnly(scan::kAltQ)},
               {"r", AltOnly(scan::kAltR)},
               {"s", AltOnly(scan::kAltS)},
               {"t", AltOnly(scan::kAltT)},
               {"u", AltOnly(scan::kAltU)},
               {"v", AltOnly(scan::kAltV)},
               {"w", AltOnly(scan::kAltW)},
               {"x", AltOnly(scan::kAltX)},
               {"y", AltOnly(scan::kAltY)},
               {"z", AltOnly(scan::kAltZ)},
               {"\x7f", AltOnly(scan::kAltBackspace)},
           }),
           FormLess);
// Comparing neighbours is enough because sorting has put equal forms side by side. With a
// duplicate, the search would reach only one of the two rows.
static_assert(std::adjacent_find(kRows.begin(), kRows.end(),
                                 [](const auto& a, const auto& b) { return a.form == b.form; }) ==
                  kRows.end(),
              "each form has one row");

}  // namespace

// The rows come in byte order, not as written above: "[127u" follows "[11~" here. The span stays
// valid for the whole run.
std::span<const SequenceRow> SequenceTable() {
  return kRows;
}

const SequenceRow* FindSequence(std::string_view form) {
  // This finds the first row not less than the form, which need not be equal: "[10~" lands on
  // "[11~". Hence the comparison below, without which an unlisted sequence would act as its
  // neighbour.
  auto it =
      std::lower_bound(kRows.begin(), kRows.end(), form,
                       [](const SequenceRow& row, std::string_view f) { return row.form < f; });
  return it != kRows.end() && it->form == form ? &*it : nullptr;
}

// One form is chosen by rank, as no row holds combinations: Alt or Meta beats Ctrl, and Ctrl beats
// Shift, so Ctrl-Shift-Left gives Ctrl-Left. An empty form is returned as it is, with no fallback
// to the plain key.
std::optional<PcKey> KeyUnder(const KeyVariants& keys, unsigned modifiers) {
  if (modifiers & (kModAlt | kModMeta)) return keys.alt;
  if (modifiers & kModCtrl) return keys.ctrl;
  if (modifiers & kModShift) return keys.shift;
  return keys.plain;
}

}  // namespace yg
