/*
 * Scripted keys drive a LineEditor over a Screen, and the tests compare the edited line, the
 * position, the mode, the bells, the cells and the cursor with what is expected. Small helpers
 * build the scripts as groups of keys, and a table of cases runs through one parameterized test
 * that plays the part of the keyboard loop. The grouping matters, because typed characters first
 * wait in the editor and go in together when PutWaiting is called or when the editor itself puts
 * them in. Separate tests check the colour of the echo, the bytes for a plain terminal against a
 * small model, and an edit without echo.
 */
#include "keyboard/line_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace yg {
namespace {

using Group = std::vector<PcKey>;  // keys that come together, faster than they are handled
using Script = std::vector<Group>;

// Puts each character in a group of its own, so the test loop calls PutWaiting before every one
// and no two wait together. The cast keeps bytes from 0x80 up positive where char is signed:
// '\xfd' becomes 253, not -3.
Script Slow(std::string_view chars) {
  Script script;
  for (char ch : chars) script.push_back({CharKey(static_cast<std::uint8_t>(ch))});
  return script;
}
// The temporary string lives until the inner call returns, and the keys are copied out of it, so
// the script holds no view of it.
Script Slow(std::size_t n, char ch) {
  return Slow(std::string(n, ch));
}
// All characters land in one group, so PutWaiting is called before the first only and the rest
// pile up in the editor. That is how the cases reach the limits on waiting characters.
Script Ahead(std::string_view chars) {
  Group group;
  for (char ch : chars) group.push_back(CharKey(static_cast<std::uint8_t>(ch)));
  return {group};
}
// A repeated key becomes as many groups of one key, as if it were pressed slowly.
Script Key(PcKey key, int times = 1) {
  return Script(static_cast<std::size_t>(times), {key});
}
// Keeping the low five bits turns a letter into its control code: 'U' is 0x55 and gives 0x15, 'J'
// is 0x4A and gives 10.
Script Ctrl(char letter, int times = 1) {
  return Key(CharKey(static_cast<std::uint8_t>(letter & 0x1F)), times);
}
// Joins scripts without merging their groups: Slow("ab") + Ahead("cd") is three groups, a, b and
// cd.
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The character keys here are the same codes that Ctrl would make: 8 is Ctrl('H'), 9 is Ctrl('I')
// and 13 is Ctrl('M'). The others carry a scan code and no character.
const PcKey kLeft = ExtendedKey(scan::kLeft), kRight = ExtendedKey(scan::kRight),
            kHome = ExtendedKey(scan::kHome), kEnd = ExtendedKey(scan::kEnd),
            kIns = ExtendedKey(scan::kIns), kDel = ExtendedKey(scan::kDel),
            kCtrlLeft = ExtendedKey(scan::kCtrlLeft), kCtrlRight = ExtendedKey(scan::kCtrlRight),
            kCtrlEnd = ExtendedKey(scan::kCtrlEnd), kBackspace = CharKey(8), kTab = CharKey(9),
            kEnter = CharKey(13), kEsc = CharKey(27);

// Text expected in the cells from (row, col) on, both counted from 1. As many cells are read as
// the text has bytes, so trailing blanks in it are checked too. A text that crosses the end of a
// row needs one entry for each row.
struct RowText {
  int row;
  int col;
  std::string text;
};

// One row of the table: the keys to send and the state expected after the last of them. The cases
// use designated initializers, which must follow the order of declaration, so moving a field here
// breaks cases that set it.
struct EditCase {
  // Also the suffix of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores.
  std::string name;
  Script keys;
  std::string line;
  // Index into the line, from 0, and not a screen column. It also sets how many blanks a tab
  // types, up to the next multiple of 8: at 5 it types 3, at 8 it types a full 8.
  std::size_t position = 0;
  // Mode expected at the end. Home, the word moves, Ctrl-J and Enter switch insert off, while
  // Backspace, Del and Tab keep it, so a case that leaves this out also checks that the mode has
  // ended or never began.
  bool insert = false;
  // Bells of the whole script. A group too long for the line costs one bell, not one for each
  // character: 250 bytes and 6 waiting would make 256, past the limit of 255, so all 6 are dropped
  // with a single bell. Keys without a use ring once each.
  int bells = 0;
  // Only the cells listed are compared; an empty list checks none. Blanks after the text prove
  // that old characters were wiped: after "abc" and Esc, four blanks cover the three typed cells
  // and the one behind them.
  std::vector<RowText> rows = {};
  // No default, so each case states where the cursor ends. After Enter or a break that is the end
  // of the text and not the editing position: "abcdef", Home, Enter leaves position 0 but column
  // 7.
  int cursorRow;
  int cursorCol;
  // The default means that the script ran out while the edit was still open. Cases ending in Enter
  // or a break name the step that closed it.
  LineEditor::Step last = LineEditor::Step::kGoOn;
  // The default start is the first cell of the bar that PrepareScreen draws.
  int startRow = 6;
  int startCol = 1;  // 81: the row-full state of the row above the bar
  // Handed on to HandleKey with each key. When false, the test loop never calls PutWaiting, so the
  // editor alone decides when waiting bytes go in. The same byte can differ by source: 0xFD is
  // discarded from the keyboard but typed when redirected.
  bool fromKeyboard = true;

  // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
  // instead of a dump of the object's bytes.
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

std::string A(std::size_t n, char ch = 'a') {
  return std::string(n, ch);
}
std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}
// Builds the 80 cells of the function key line: ten labels, each padded to 8 columns, so "1" gets
// 7 blanks and "10" gets 6.
std::string Labels() {
  std::string row;
  for (int label = 1; label <= 10; ++label) {
    std::string number = std::to_string(label);
    row += number + Blanks(8 - number.size());
  }
  return row;
}

// The table is built on the first call and lives to the end of the program, so the reference
// returned stays valid.
const std::vector<EditCase>& EditCases() {
  using S = LineEditor::Step;
  // Words start at 0, 4 and 9, and the length is 14. These are the stops the word moves must make,
  // one column further right on screen because the edit begins in column 1. In the path below, the
  // starts are 0, 3 and 9.
  const std::string words = "one two  three";
  // Digits belong to words: a folder named by the day is one word to jump over.
  const std::string path = "C:\\ANSI2\\09\\";
  // From the default start, position p is shown in row 6 + p / 80 and column p % 80 + 1: 255 gives
  // row 9, column 16. The cases around the limit depend on groups of at most 16 waiting
  // characters. With 240 bytes in the line, 16 more would make 256, so they are dropped with a
  // bell, and the 17th then fits alone at 241. Redirected input meets the same rule: 254 a's, b
  // and c are 16 groups, of which 15 go in and the last is refused, leaving 240.
  static const std::vector<EditCase> cases = {
      {.name = "TypingShowsEachCharacter",
       .keys = Slow("abc"),
       .line = "abc",
       .position = 3,
       .rows = {{6, 1, "abc "}},
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "InsertModeMovesTheTail",
       .keys = Slow("ace") + Key(kLeft, 2) + Key(kIns) + Slow("b"),
       .line = "abce",
       .position = 2,
       .insert = true,
       .rows = {{6, 1, "abce "}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "OvertypeReplaces",
       .keys = Slow("abc") + Key(kHome) + Slow("X"),
       .line = "Xbc",
       .position = 1,
       .rows = {{6, 1, "Xbc "}},
       .cursorRow = 6,
       .cursorCol = 2},
      {.name = "HomeSwitchesInsertOff",
       .keys = Slow("abcd") + Key(kIns) + Key(kHome) + Slow("XY"),
       .line = "XYcd",
       .position = 2,
       .rows = {{6, 1, "XYcd "}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "BackspaceKeepsInsertMode",
       .keys = Slow("abc") + Key(kIns) + Key(kBackspace),
       .line = "ab",
       .position = 2,
       .insert = true,
       .rows = {{6, 1, "ab  "}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "BackspaceInTheMiddle",
       .keys = Slow("abcd") + Key(kLeft, 2) + Key(kBackspace),
       .line = "acd",
       .position = 1,
       .rows = {{6, 1, "acd  "}},
       .cursorRow = 6,
       .cursorCol = 2},
      {.name = "BackspaceAtZeroRemovesTheFirstByte",
       .keys = Slow("abc") + Key(kHome) + Key(kBackspace),
       .line = "bc",
       .position = 0,
       .rows = {{6, 1, "bc  "}},
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "BackspaceOnAnEmptyLineDoesNothing",
       .keys = Key(kBackspace),
       .line = "",
       .position = 0,
       .rows = {{6, 1, "  "}},
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "TabAtFiveTypesThree",
       .keys = Slow("abcde") + Key(kTab),
       .line = "abcde   ",
       .position = 8,
       .rows = {{6, 1, "abcde    "}},
       .cursorRow = 6,
       .cursorCol = 9},
      {.name = "TabAtEightTypesEight",
       .keys = Slow("abcdefgh") + Key(kTab),
       .line = "abcdefgh" + Blanks(8),
       .position = 16,
       .rows = {{6, 1, "abcdefgh" + Blanks(9)}},
       .cursorRow = 6,
       .cursorCol = 17},
      {.name = "TabInInsertModeKeepsIt",
       .keys = Slow("ab") + Key(kHome) + Key(kIns) + Key(kTab),
       .line = Blanks(8) + "ab",
       .position = 8,
       .insert = true,
       .rows = {{6, 1, Blanks(8) + "ab "}},
       .cursorRow = 6,
       .cursorCol = 9},
      {.name = "RightAtTheEndTypesABlank",
       .keys = Slow("ab") + Key(kRight),
       .line = "ab ",
       .position = 3,
       .rows = {{6, 1, "ab  "}},
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "RightInsideMoves",
       .keys = Slow("ab") + Key(kHome) + Key(kRight),
       .line = "ab",
       .position = 1,
       .cursorRow = 6,
       .cursorCol = 2},
      {.name = "LeftAtZeroDoesNothing",
       .keys = Key(kLeft),
       .line = "",
       .position = 0,
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "EscEmptiesTheLine",
       .keys = Slow("abc") + Key(kEsc),
       .line = "",
       .position = 0,
       .rows = {{6, 1, "    "}},
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "CtrlUEmptiesTheLine",
       .keys = Slow("abc") + Key(kLeft) + Ctrl('U'),
       .line = "",
       .position = 0,
       .rows = {{6, 1, "    "}},
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "CtrlECutsAtTheCursor",
       .keys = Slow("abcdef") + Key(kLeft, 2) + Ctrl('E'),
       .line = "abcd",
       .position = 4,
       .rows = {{6, 1, "abcd   "}},
       .cursorRow = 6,
       .cursorCol = 5},
      {.name = "CtrlEndCutsAtTheCursor",
       .keys = Slow("abcdef") + Key(kLeft, 2) + Key(kCtrlEnd),
       .line = "abcd",
       .position = 4,
       .rows = {{6, 1, "abcd   "}},
       .cursorRow = 6,
       .cursorCol = 5},
      {.name = "CtrlEAtTheEndKeepsAll",
       .keys = Slow("abc") + Ctrl('E'),
       .line = "abc",
       .position = 3,
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "WordLeftOnce",
       .keys = Slow(words) + Key(kCtrlLeft),
       .line = words,
       .position = 9,
       .cursorRow = 6,
       .cursorCol = 10},
      {.name = "WordLeftTwice",
       .keys = Slow(words) + Key(kCtrlLeft, 2),
       .line = words,
       .position = 4,
       .cursorRow = 6,
       .cursorCol = 5},
      {.name = "WordLeftToTheStart",
       .keys = Slow(words) + Ctrl('B', 3),
       .line = words,
       .position = 0,
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "WordLeftFromInsideAWord",
       .keys = Slow("hello") + Key(kLeft, 2) + Key(kCtrlLeft),
       .line = "hello",
       .position = 0,
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "WordRightOnce",
       .keys = Slow(words) + Key(kHome) + Key(kCtrlRight),
       .line = words,
       .position = 4,
       .cursorRow = 6,
       .cursorCol = 5},
      {.name = "WordRightTwice",
       .keys = Slow(words) + Key(kHome) + Ctrl('F', 2),
       .line = words,
       .position = 9,
       .cursorRow = 6,
       .cursorCol = 10},
      {.name = "WordRightToTheEnd",
       .keys = Slow(words) + Key(kHome) + Key(kCtrlRight, 3),
       .line = words,
       .position = 14,
       .cursorRow = 6,
       .cursorCol = 15},
      {.name = "WordRightOverPunctuation",
       .keys = Slow("x.,y") + Key(kHome) + Key(kCtrlRight),
       .line = "x.,y",
       .position = 3,
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "WordMoveSwitchesInsertOff",
       .keys = Slow("ab") + Key(kIns) + Key(kCtrlLeft),
       .line = "ab",
       .position = 0,
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "WordLeftStopsAtAWordOfDigits",
       .keys = Slow(path) + Key(kCtrlLeft),
       .line = path,
       .position = 9,
       .cursorRow = 6,
       .cursorCol = 10},
      {.name = "WordLeftTakesDigitsWithTheLetters",
       .keys = Slow(path) + Key(kCtrlLeft, 2),
       .line = path,
       .position = 3,
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "WordRightTakesDigitsWithTheLetters",
       .keys = Slow(path) + Key(kHome) + Key(kCtrlRight, 2),
       .line = path,
       .position = 9,
       .cursorRow = 6,
       .cursorCol = 10},
      {.name = "WordRightFromInsideAWordPassesItsDigits",
       .keys = Slow(path) + Key(kHome) + Key(kRight, 5) + Ctrl('F'),
       .line = path,
       .position = 9,
       .cursorRow = 6,
       .cursorCol = 10},
      {.name = "DeleteRemovesTheByteUnderTheCursor",
       .keys = Slow("abc") + Key(kHome) + Key(kDel),
       .line = "bc",
       .position = 0,
       .rows = {{6, 1, "bc  "}},
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "DeleteAtTheEndDoesNothing",
       .keys = Slow("abc") + Key(kDel),
       .line = "abc",
       .position = 3,
       .rows = {{6, 1, "abc "}},
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "DeleteKeepsInsertMode",
       .keys = Slow("abc") + Key(kHome) + Key(kIns) + Key(kDel),
       .line = "bc",
       .position = 0,
       .insert = true,
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "CtrlKAndCtrlN",
       .keys = Slow("abc") + Ctrl('K') + Key(kRight) + Ctrl('N'),
       .line = "abc",
       .position = 3,
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "CtrlBackslashAndCtrlBracket",
       .keys = Slow("abc") + Key(CharKey(29), 2) + Key(CharKey(28)) + Key(CharKey(29), 2),
       .line = "abc",
       .position = 0,
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "CtrlRTogglesInsert",
       .keys = Slow("ac") + Key(kLeft) + Ctrl('R') + Slow("b"),
       .line = "abc",
       .position = 2,
       .insert = true,
       .rows = {{6, 1, "abc"}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "InsTwiceIsOvertype",
       .keys = Key(kIns, 2) + Slow("a"),
       .line = "a",
       .position = 1,
       .cursorRow = 6,
       .cursorCol = 2},
      {.name = "CtrlJDoesNothingButEndInsert",
       .keys = Slow("ab") + Key(kIns) + Ctrl('J'),
       .line = "ab",
       .position = 2,
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "CtrlATypesItsGlyph",
       .keys = Slow("a") + Ctrl('A') + Slow("b"),
       .line = "a\x01"
               "b",
       .position = 3,
       .rows = {{6, 1,
                 "a\x01"
                 "b"}},
       .cursorRow = 6,
       .cursorCol = 4},
      {.name = "KeysWithoutUseRingTheBell",
       .keys = Slow("ab") + Key(ExtendedKey(scan::kUp)) + Key(ExtendedKey(scan::kDown)) +
               Key(ExtendedKey(scan::kPgUp)) + Key(ExtendedKey(scan::kPgDn)) +
               Key(ExtendedKey(scan::kAltX)) + Ctrl('G') + Ctrl('L') +
               Key(ExtendedKey(scan::kShiftTab)) + Key(ExtendedKey(scan::kCtrlHome)) +
               Key(ExtendedKey(scan::kCtrlF1)) + Key(ExtendedKey(scan::kShiftF11)) +
               Key(CharKey(30)) + Key(CharKey(31)) + Key(ExtendedKey(scan::kCtrl2)),
       .line = "ab",
       .position = 2,
       .bells = 14,
       .rows = {{6, 1, "ab "}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "FunctionKeysAreSilent",
       .keys = Slow("ab") + Key(ExtendedKey(scan::kF1)) +
               Key(ExtendedKey(scan::FunctionKey(scan::kF1, 6))) + Key(ExtendedKey(scan::kF10)) +
               Key(ExtendedKey(scan::kF11)) + Key(ExtendedKey(scan::kF12)),
       .line = "ab",
       .position = 2,
       .rows = {{6, 1, "ab "}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "UnlistedExtendedKeysAreIgnored",
       .keys = Slow("ab") + Key(ExtendedKey(scan::kAltLeft)) + Key(ExtendedKey(scan::kAltEsc)) +
               Key(ExtendedKey(scan::kAltLeftBracket)),
       .line = "ab",
       .position = 2,
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "KeyboardMarksAreDiscarded",
       .keys = Slow("a") + Slow("\xfd\xe0\xf0") + Slow("b"),
       .line = "ab",
       .position = 2,
       .rows = {{6, 1, "ab "}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "FullLineRefusesAnotherCharacter",
       .keys = Slow(255, 'a') + Slow("b"),
       .line = A(255),
       .position = 255,
       .bells = 1,
       .cursorRow = 9,
       .cursorCol = 16},
      {.name = "FullLineRefusesInInsertMode",
       .keys = Slow(255, 'a') + Key(kHome) + Key(kIns) + Slow("b"),
       .line = A(255),
       .position = 0,
       .insert = true,
       .bells = 1,
       .rows = {{6, 1, "aa"}},
       .cursorRow = 6,
       .cursorCol = 1},
      {.name = "FullLineCanBeOvertyped",
       .keys = Slow(255, 'a') + Key(kHome) + Slow("b"),
       .line = "b" + A(254),
       .position = 1,
       .rows = {{6, 1, "ba"}},
       .cursorRow = 6,
       .cursorCol = 2},
      {.name = "FullLineRefusesTheBlankOfRight",
       .keys = Slow(255, 'a') + Key(kRight),
       .line = A(255),
       .position = 255,
       .bells = 1,
       .cursorRow = 9,
       .cursorCol = 16},
      {.name = "TabThatWouldPassTheLimitIsRefused",
       .keys = Slow(250, 'a') + Key(kTab),
       .line = A(250),
       .position = 250,
       .bells = 1,
       .cursorRow = 9,
       .cursorCol = 11},
      {.name = "SlowTypingFillsTheLine",
       .keys = Slow(250, 'a') + Slow("bcdef"),
       .line = A(250) + "bcdef",
       .position = 255,
       .cursorRow = 9,
       .cursorCol = 16},
      {.name = "TypedAheadGroupIsDroppedWhole",
       .keys = Slow(250, 'a') + Ahead("bcdefg"),
       .line = A(250),
       .position = 250,
       .bells = 1,
       .rows = {{9, 1, A(10) + " "}},
       .cursorRow = 9,
       .cursorCol = 11},
      {.name = "SixteenWaitingGoInFirst",
       .keys = Slow(240, 'a') + Ahead(A(17, 'x')),
       .line = A(240) + "x",
       .position = 241,
       .bells = 1,
       .cursorRow = 9,
       .cursorCol = 2},
      // Keys that are discarded leave the group as if they had not come; a
      // function key is a key that does nothing, after the group has gone in.
      {.name = "DiscardedKeysLeaveTheGroupWhole",
       .keys = Slow(250, 'a') +
               Script{{CharKey('b'), CharKey('c'), CharKey(0xFD), ExtendedKey(scan::kAltLeft),
                       CharKey(0xE0), CharKey('d'), CharKey('e'), CharKey('f'), CharKey('g')}},
       .line = A(250),
       .position = 250,
       .bells = 1,
       .rows = {{9, 1, A(10) + " "}},
       .cursorRow = 9,
       .cursorCol = 11},
      {.name = "FunctionKeyPutsTheGroupIn",
       .keys = Slow(250, 'a') + Script{{CharKey('b'), CharKey('c'), ExtendedKey(scan::kF1),
                                        CharKey('d'), CharKey('e'), CharKey('f'), CharKey('g')}},
       .line = A(250) + "bc",
       .position = 252,
       .bells = 1,
       .rows = {{9, 1, A(10) + "bc "}},
       .cursorRow = 9,
       .cursorCol = 13},
      {.name = "TypedAheadGroupThatFits",
       .keys = Slow("ab") + Ahead("cd"),
       .line = "abcd",
       .position = 4,
       .rows = {{6, 1, "abcd "}},
       .cursorRow = 6,
       .cursorCol = 5},
      {.name = "EightyBytesPutTheCursorOnTheNextRow",
       .keys = Slow(80, 'x'),
       .line = A(80, 'x'),
       .position = 80,
       .rows = {{6, 1, A(80, 'x')}, {7, 1, " "}},
       .cursorRow = 7,
       .cursorCol = 1},
      {.name = "AcceptMovesToTheEndOfTheText",
       .keys = Slow("abcdef") + Key(kHome) + Key(kEnter),
       .line = "abcdef",
       .position = 0,
       .rows = {{6, 1, "abcdef "}},
       .cursorRow = 6,
       .cursorCol = 7,
       .last = S::kAccepted},
      {.name = "AcceptPutsWaitingCharactersIn",
       .keys = Slow("ab") + Ahead("cd") + Key(kEnter),
       .line = "abcd",
       .position = 4,
       .cursorRow = 6,
       .cursorCol = 5,
       .last = S::kAccepted},
      {.name = "AcceptEndsInsertMode",
       .keys = Slow("ab") + Key(kIns) + Key(kEnter),
       .line = "ab",
       .position = 2,
       .cursorRow = 6,
       .cursorCol = 3,
       .last = S::kAccepted},
      {.name = "BreakPrintsTheTailAgain",
       .keys = Slow("abcdef") + Key(kLeft, 3) + Ctrl('C'),
       .line = "abcdef",
       .position = 3,
       .rows = {{6, 1, "abcdef "}},
       .cursorRow = 6,
       .cursorCol = 7,
       .last = S::kBreak},
      {.name = "CtrlBreakIsBreak",
       .keys = Slow("ab") + Key(kCtrlBreak),
       .line = "ab",
       .position = 2,
       .cursorRow = 6,
       .cursorCol = 3,
       .last = S::kBreak},
      {.name = "StartInTheRowFullState",
       .keys = Slow("ab"),
       .line = "ab",
       .position = 2,
       .rows = {{5, 80, " "}, {6, 1, "ab "}},
       .cursorRow = 6,
       .cursorCol = 3,
       .startRow = 5,
       .startCol = 81},
      {.name = "EmptyEditInTheRowFullStateShowsTheCursorBelow",
       .keys = {},
       .line = "",
       .position = 0,
       .rows = {{6, 1, " "}},
       .cursorRow = 6,
       .cursorCol = 1,
       .startRow = 5,
       .startCol = 81},
      {.name = "LinePastTheWindowScrollsIt",
       .keys = Slow("abcdefghij") + Key(kHome),
       .line = "abcdefghij",
       .position = 0,
       .rows = {{23, 75, "abcdef"}, {24, 1, "ghij "}},
       .cursorRow = 23,
       .cursorCol = 75,
       .startRow = 24,
       .startCol = 75},
      {.name = "InsertAcrossTheRowEnd",
       .keys = Slow("abcde") + Key(kHome) + Key(kIns) + Slow("X"),
       .line = "Xabcde",
       .position = 1,
       .insert = true,
       .rows = {{6, 78, "Xab"}, {7, 1, "cde"}},
       .cursorRow = 6,
       .cursorCol = 79,
       .startCol = 78},
      {.name = "DeleteAcrossTheRowEndBlanksTheOldTail",
       .keys = Slow("abcde") + Key(kHome) + Key(kDel, 2),
       .line = "cde",
       .position = 0,
       .rows = {{6, 78, "cde"}, {7, 1, "  "}},
       .cursorRow = 6,
       .cursorCol = 78,
       .startCol = 78},
      {.name = "FunctionKeyLineOn",
       .keys = Slow("ab") + Ctrl('T'),
       .line = "ab",
       .position = 2,
       .rows = {{25, 1, Labels()}},
       .cursorRow = 6,
       .cursorCol = 3},
      {.name = "FunctionKeyLineOff",
       .keys = Slow("ab") + Ctrl('T', 2),
       .line = "ab",
       .position = 2,
       .rows = {{25, 1, Blanks(80)}},
       .cursorRow = 6,
       .cursorCol = 3},
      // Bytes of redirected standard input.
      {.name = "RedirectedZeroTypes254",
       .keys = Slow(std::string("a\0b\r", 4)),
       .line = "a\xfe"
               "b",
       .position = 3,
       .rows = {{6, 1,
                 "a\xfe"
                 "b"}},
       .cursorRow = 6,
       .cursorCol = 4,
       .last = S::kAccepted,
       .fromKeyboard = false},
      {.name = "RedirectedMarksAreTyped",
       .keys = Slow("\xfd\xe0\xf0\r"),
       .line = "\xfd\xe0\xf0",
       .position = 3,
       .cursorRow = 6,
       .cursorCol = 4,
       .last = S::kAccepted,
       .fromKeyboard = false},
      {.name = "RedirectedLineFeedDoesNothing",
       .keys = Slow("ab\ncd\r"),
       .line = "abcd",
       .position = 4,
       .cursorRow = 6,
       .cursorCol = 5,
       .last = S::kAccepted,
       .fromKeyboard = false},
      {.name = "RedirectedCharactersGoInGroupsOfSixteen",
       .keys = Slow(A(254) + "bc\r"),
       .line = A(240),
       .position = 240,
       .bells = 1,
       .cursorRow = 9,
       .cursorCol = 1,
       .last = S::kAccepted,
       .fromKeyboard = false},
      {.name = "RedirectedThreeBreaks",
       .keys = Slow("ab\x03"),
       .line = "ab",
       .position = 2,
       .cursorRow = 6,
       .cursorCol = 3,
       .last = S::kBreak,
       .fromKeyboard = false},
  };
  return cases;
}

// Reads n cells to the right of (row, col) without wrapping, so the caller must keep col + n - 1
// within the row. The result holds the cells' bytes, not their glyphs, and can be compared with
// literals such as "\xfe".
std::string CellsText(const Screen& screen, int row, int col, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text.push_back(static_cast<char>(screen.At(row, col + static_cast<int>(i)).ch));
  }
  return text;
}

// A screen as the setup dialog leaves it for an entry: a white-on-blue bar of
// 50 blanks on row 6, the pair (15, 1) in force.
void PrepareScreen(Screen& screen) {
  screen.OpenScreen(1, 1, false);
  screen.ClearScreen();
  // The pair is set after the clear, so the rest of the screen keeps the earlier one. A later test
  // expects 0x07 in a cell the edit never reached.
  screen.SetColour(15, 1);
  screen.LocateCursor(6, 1);
  // The blanks cover columns 1 to 50 only, and printing moves the cursor, so each test sets its
  // own starting place afterwards.
  screen.PrintLine(Blanks(50));
}

class LineEditorTest : public testing::TestWithParam<EditCase> {};

// Runs one case from a fresh screen, so cases share no state and may run in any order.
TEST_P(LineEditorTest, EditsAndShowsTheLine) {
  const EditCase& c = GetParam();
  Screen screen;
  PrepareScreen(screen);
  // The place must be set before the editor is made, since the edit begins at the screen's cursor.
  // Some cases pass column 81 here, one past the 80 cells of the row.
  screen.PlaceCursor(c.startRow, c.startCol);
  // Takes out whatever the preparation left pending, so that the bells counted at the end belong
  // to the edit.
  screen.TakePending();

  LineEditor editor(screen);
  // With no keys at all this value stands, which is what the case with an empty script expects.
  LineEditor::Step step = LineEditor::Step::kGoOn;
  // As the keyboard loop drives it: waiting characters go in when no further
  // key is waiting, that is at the start of each group.
  for (const Group& group : c.keys) {
    // A key that ends the edit stops its group here, and the same condition keeps all later groups
    // from sending anything.
    for (std::size_t i = 0; i < group.size() && step == LineEditor::Step::kGoOn; ++i) {
      // Only the first key of a group finds the earlier characters put in. The others arrive while
      // those before them may still wait, which makes the group typed ahead.
      if (i == 0 && c.fromKeyboard) editor.PutWaiting();
      editor.ShowCursor();
      step = editor.HandleKey(group[i], c.fromKeyboard);
    }
  }
  // After the last key the loop would wait again, so its two calls are repeated. Without them the
  // final group, such as the "cd" of Ahead("cd"), would still be waiting when the line is
  // compared.
  if (step == LineEditor::Step::kGoOn) {
    if (c.fromKeyboard) editor.PutWaiting();
    editor.ShowCursor();
  }

  EXPECT_EQ(step, c.last);
  EXPECT_EQ(editor.line(), c.line);
  EXPECT_EQ(editor.position(), c.position);
  EXPECT_EQ(editor.insertMode(), c.insert);
  // An edit that has ended must leave nothing waiting. The redirected cases rely on this, since
  // there the carriage return or the break has to put the last characters in.
  EXPECT_TRUE(editor.waiting().empty() || step == LineEditor::Step::kGoOn);
  EXPECT_EQ(screen.TakePending().bells, c.bells);
  for (const RowText& expected : c.rows) {
    EXPECT_EQ(CellsText(screen, expected.row, expected.col, expected.text.size()), expected.text)
        << "row " << expected.row << " from column " << expected.col;
  }
  EXPECT_EQ(screen.row(), c.cursorRow);
  EXPECT_EQ(screen.col(), c.cursorCol);
  // The cursor shows only while a key is awaited, in the shape of the mode.
  EXPECT_EQ(screen.cursorVisible(), step == LineEditor::Step::kGoOn);
  // The shape is compared only while the cursor shows; once the edit has ended it is left
  // unchecked.
  if (step == LineEditor::Step::kGoOn) {
    EXPECT_EQ(screen.cursorShape(), c.insert ? CursorShape::kHalfBlock : CursorShape::kUnderline);
  }
}

// The lambda names each test after its case instead of its index, so adding a case in the middle
// renames no other test.
INSTANTIATE_TEST_SUITE_P(Cases, LineEditorTest, testing::ValuesIn(EditCases()),
                         [](const auto& info) { return info.param.name; });

TEST(LineEditorScreenTest, EchoTakesThePairInForceAndTheCellPastTheRowToo) {
  Screen screen;
  PrepareScreen(screen);
  screen.LocateCursor(6, 1);
  LineEditor editor(screen);
  // Each PutWaiting puts in the x of the round before, so after the loop the 80th is still waiting
  // and the call below is needed to show it.
  for (int i = 0; i < 80; ++i) {
    editor.PutWaiting();
    editor.HandleKey(CharKey('x'));
  }
  editor.PutWaiting();
  editor.ShowCursor();
  // 0x1F is the pair (15, 1) as an attribute: 1 * 16 + 15. Column 80 lies beyond the 50 cells of
  // the bar, so its colour can only come from the echo.
  EXPECT_EQ(screen.At(6, 1).attr, 0x1F);
  EXPECT_EQ(screen.At(6, 80).attr, 0x1F);
  EXPECT_EQ(screen.At(7, 1), (Cell{' ', 0x1F}));  // past the bar and the row, still the pair
  EXPECT_EQ(screen.At(7, 2), (Cell{' ', 0x07}));
}

// What a typewriter-like terminal shows of plain-line bytes: glyphs written at
// the cursor, BS one cell back, BEL nothing.
struct Typewriter {
  // One endless strip without row ends, so an index here can be compared directly with a position
  // in the line.
  std::string cells;
  // Never exceeds cells.size(): it moves right only by writing a cell and left only by a
  // backspace.
  std::size_t cursor = 0;
  // Writes over what is there and adds a cell only at the end: "ab\bX" leaves "aX" with the cursor
  // at 2.
  void Feed(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\b') {
        // A backspace in the first cell stays there, which also keeps the unsigned index from
        // wrapping round.
        if (cursor > 0) --cursor;
      } else if (c != '\a') {
        if (cursor == cells.size()) cells.push_back(' ');
        cells[cursor++] = c;
      }
    }
  }
};

// Random edits: the plain-line echo always shows the line, blanks after it, and
// the cursor at the editing position; it sends nothing but glyphs, BS and BEL.
TEST(LineEditorPlainTest, ATypewriterShowsTheLineAndTheCursor) {
  // Enter and the break keys are left out, because they would end the edit in the middle of a
  // round.
  const PcKey keys[] = {CharKey('a'), CharKey('b'), CharKey(' '), CharKey('.'), kBackspace,
                        kLeft,        kRight,       kHome,        kEnd,         kDel,
                        kIns,         kCtrlLeft,    kCtrlRight,   kCtrlEnd,     kTab,
                        kEsc,         CharKey(1)};
  // The fixed seed repeats the same edits on each run with one standard library, so the round and
  // step in a failure message can be found again. Another library may pick other keys, as the
  // distribution's method is not standardized.
  std::mt19937 random(8);
  // Screen, editor and typewriter are made anew together, since the model matches only if it has
  // seen every byte from the start.
  for (int round = 0; round < 200; ++round) {
    Screen screen;
    // Code page 437 bytes: one byte a cell, and '?' for a control code's glyph.
    screen.OpenScreen(1, 1, false, TerminalShows::kLines, GlyphForm::kCp437);
    screen.ClearScreen();
    LineEditor editor(screen);
    Typewriter shown;
    // Both bounds are inclusive, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(keys) - 1);
    for (int step = 0; step < 60; ++step) {
      // About one step in three skips this, so characters stay waiting when the next key comes and
      // typed-ahead groups arise by chance.
      if (random() % 3 != 0) editor.PutWaiting();
      editor.ShowCursor();
      const std::string bytes = screen.TakePlainBytes();
      // Each batch must be fed exactly once and before the comparisons, or the model's cells and
      // cursor drift from the real output.
      shown.Feed(bytes);
      // Where char is signed, a byte from 0x80 up would fail here too, but the keys above type
      // none.
      for (char c : bytes) ASSERT_TRUE(c == '\b' || c == '\a' || c >= ' ') << int(c);
      std::string line(editor.line());
      // Byte 1 stays 1 in the line but is sent as '?', so the copy is changed to match what is
      // shown.
      for (char& c : line) c = c == 1 ? '?' : c;
      std::string cells = shown.cells;
      // Cells never written count as blanks, and the padding lets the search below start at
      // line.size().
      cells.resize(std::max(cells.size(), line.size()), ' ');
      ASSERT_EQ(cells.substr(0, line.size()), line) << "round " << round << " step " << step;
      // Whatever an earlier, longer line left behind must have been blanked.
      ASSERT_EQ(cells.find_first_not_of(' ', line.size()), std::string::npos) << cells;
      ASSERT_EQ(shown.cursor, editor.position()) << "round " << round << " step " << step;
      // The step returned can be ignored, because no key in the list ends the edit.
      editor.HandleKey(keys[pick(random)]);
    }
  }
}

TEST(LineEditorScreenTest, WithoutEchoNothingIsShown) {
  Screen screen;
  PrepareScreen(screen);
  screen.LocateCursor(6, 1);
  LineEditor editor(screen, false);
  // PutWaiting is never called here, so the letters wait in the editor until the carriage return
  // puts them in. The full line afterwards shows that this happens without echo as well.
  for (char ch : std::string("hello"))
    editor.HandleKey(CharKey(static_cast<std::uint8_t>(ch)), false);
  editor.HandleKey(CharKey(13), false);
  EXPECT_EQ(editor.line(), "hello");
  // The cells still hold the blanks of the bar, and the cursor has not left its starting place.
  EXPECT_EQ(CellsText(screen, 6, 1, 5), Blanks(5));
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.col(), 1);
}

}  // namespace
}  // namespace yg
