/*
 * Drives LineEditor with scripted keys and checks the edited line, the editing position, the bells
 * and what the screen shows. A script is a list of key groups; the split into groups decides when
 * the test calls PutWaiting, and so whether typed characters enter the line one by one or
 * together. For each key the order is PutWaiting (at the start of a group), ShowCursor, HandleKey,
 * until a step other than kGoOn ends the entry. Most of the behaviour is set down in one table of
 * cases; further tests cover colours, the plain-line echo under random edits, entry without echo,
 * and the mapping from key codes to actions.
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

// One group for each character, so the driver puts each character into the line before it handles
// the next key. The cast keeps bytes such as 0xFD in the range 0 to 255 where char is signed.
Script Slow(std::string_view chars) {
  Script script;
  for (char ch : chars) script.push_back({CharKey(static_cast<std::uint8_t>(ch))});
  return script;
}
Script Slow(std::size_t n, char ch) {
  return Slow(std::string(n, ch));
}
// All characters in a single group: none of them is put in by the driver until the next group or
// the end of the script, so they pile up as waiting characters.
Script Ahead(std::string_view chars) {
  Group group;
  for (char ch : chars) group.push_back(CharKey(static_cast<std::uint8_t>(ch)));
  return {group};
}
// Each repetition is a group of its own, like a key pressed slowly several times.
Script Key(PcKey key, int times = 1) {
  return Script(static_cast<std::size_t>(times), {key});
}
// The low five bits of a capital letter are its control code: 'U' is 0x55, and 0x55 & 0x1F = 0x15
// = 21.
Script Ctrl(char letter, int times = 1) {
  return Key(CharKey(static_cast<std::uint8_t>(letter & 0x1F)), times);
}
// Joins scripts without merging groups: Slow("ab") + Ahead("cd") has three groups, {a}, {b} and
// {c, d}. The left side is taken by value, so a chain of + never changes its operands.
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The two kinds of key are numbered separately: ExtendedKey(83) is Del, while CharKey(83) is the
// letter S.
const PcKey kLeft = ExtendedKey(75), kRight = ExtendedKey(77), kHome = ExtendedKey(71),
            kEnd = ExtendedKey(79), kIns = ExtendedKey(82), kDel = ExtendedKey(83),
            kCtrlLeft = ExtendedKey(115), kCtrlRight = ExtendedKey(116),
            kCtrlEnd = ExtendedKey(117), kBackspace = CharKey(8), kTab = CharKey(9),
            kEnter = CharKey(13), kEsc = CharKey(27);

// Cells expected from a given column of one row. The comparison does not go on to the next row, so
// a text that crosses column 80 has to be given as two entries.
struct RowText {
  int row;
  int col;
  std::string text;
};

// One script and the state expected after it. Cases are filled in by position, so a new field has
// to go behind the existing ones and carry a default, or the entries below shift their meaning.
struct EditCase {
  std::string name;
  Script keys;
  std::string line;
  std::size_t position;
  bool insert;
  int bells;
  // Only the cells named here are compared; an empty list leaves just the cursor to be checked. A
  // trailing blank in a text is deliberate: it proves that the cell behind the line was cleared.
  std::vector<RowText> rows;
  int cursorRow;
  int cursorCol;
  // kGoOn means that the entry is still open after the last key; a case that ends by Enter or a
  // break names its step here.
  LineEditor::Step last = LineEditor::Step::kGoOn;
  int startRow = 6;
  int startCol = 1;  // 81: the row-full state of the row above the bar
  // False stands for bytes of redirected input: the driver then never calls PutWaiting, and the
  // editor alone decides when characters go in.
  bool fromKeyboard = true;

  // GoogleTest finds this by argument-dependent lookup and prints the name of the case instead of
  // a dump of its bytes.
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

std::string A(std::size_t n, char ch = 'a') {
  return std::string(n, ch);
}
std::string Blanks(std::size_t n) {
  return std::string(n, ' ');
}
std::string Labels() {
  std::string row;
  for (int label = 1; label <= 10; ++label) {
    std::string number = std::to_string(label);
    // Each label fills 8 columns, so ten of them make the full row of 80; "10" gets 6 blanks where
    // the others get 7.
    row += number + Blanks(8 - number.size());
  }
  return row;
}

// The cursor columns follow from the position: with the default start at row 6, column 1, position
// p shows at row 6 + p / 80, column p % 80 + 1. Position 255 = 3 * 80 + 15 gives row 9, column 16.
// After Enter or a break this no longer holds, as the cursor goes to the end of the text while the
// position stays: "abcdef" accepted at position 0 leaves the cursor in column 7.
const std::vector<EditCase>& EditCases() {
  using S = LineEditor::Step;
  // Its words start at 0, 4 and 9 and its length is 14. Going left from the end therefore stops at
  // 9, 4 and 0, going right from the start at 4, 9 and 14; the double blank is passed in one move.
  const std::string words = "one two  three";
  // The limit is 255 bytes, and a group goes in whole or not at all, with one bell for a refusal.
  // 250 + 6 typed ahead makes 256, so all six are dropped. Sixteen waiting characters go in
  // without being asked: of 17 behind 240, the first 16 would make 256 and are dropped, and the
  // last goes in alone, giving 241. Redirected, 254 + 2 characters are 16 groups of 16; 15 fit,
  // which leaves 240. A tab fills up to the next multiple of 8: 5 becomes 8, 8 becomes 16, and 250
  // would become 256 and is refused.
  static const std::vector<EditCase> cases = {
      {"TypingShowsEachCharacter", Slow("abc"), "abc", 3, false, 0, {{6, 1, "abc "}}, 6, 4},
      {"InsertModeMovesTheTail",
       Slow("ace") + Key(kLeft, 2) + Key(kIns) + Slow("b"),
       "abce",
       2,
       true,
       0,
       {{6, 1, "abce "}},
       6,
       3},
      {"OvertypeReplaces",
       Slow("abc") + Key(kHome) + Slow("X"),
       "Xbc",
       1,
       false,
       0,
       {{6, 1, "Xbc "}},
       6,
       2},
      {"HomeSwitchesInsertOff",
       Slow("abcd") + Key(kIns) + Key(kHome) + Slow("XY"),
       "XYcd",
       2,
       false,
       0,
       {{6, 1, "XYcd "}},
       6,
       3},
      {"BackspaceKeepsInsertMode",
       Slow("abc") + Key(kIns) + Key(kBackspace),
       "ab",
       2,
       true,
       0,
       {{6, 1, "ab  "}},
       6,
       3},
      {"BackspaceInTheMiddle",
       Slow("abcd") + Key(kLeft, 2) + Key(kBackspace),
       "acd",
       1,
       false,
       0,
       {{6, 1, "acd  "}},
       6,
       2},
      {"BackspaceAtZeroRemovesTheFirstByte",
       Slow("abc") + Key(kHome) + Key(kBackspace),
       "bc",
       0,
       false,
       0,
       {{6, 1, "bc  "}},
       6,
       1},
      {"BackspaceOnAnEmptyLineDoesNothing", Key(kBackspace), "", 0, false, 0, {{6, 1, "  "}}, 6, 1},
      {"TabAtFiveTypesThree",
       Slow("abcde") + Key(kTab),
       "abcde   ",
       8,
       false,
       0,
       {{6, 1, "abcde    "}},
       6,
       9},
      {"TabAtEightTypesEight",
       Slow("abcdefgh") + Key(kTab),
       "abcdefgh" + Blanks(8),
       16,
       false,
       0,
       {{6, 1, "abcdefgh" + Blanks(9)}},
       6,
       17},
      {"TabInInsertModeKeepsIt",
       Slow("ab") + Key(kHome) + Key(kIns) + Key(kTab),
       Blanks(8) + "ab",
       8,
       true,
       0,
       {{6, 1, Blanks(8) + "ab "}},
       6,
       9},
      {"RightAtTheEndTypesABlank",
       Slow("ab") + Key(kRight),
       "ab ",
       3,
       false,
       0,
       {{6, 1, "ab  "}},
       6,
       4},
      {"RightInsideMoves", Slow("ab") + Key(kHome) + Key(kRight), "ab", 1, false, 0, {}, 6, 2},
      {"LeftAtZeroDoesNothing", Key(kLeft), "", 0, false, 0, {}, 6, 1},
      {"EscEmptiesTheLine", Slow("abc") + Key(kEsc), "", 0, false, 0, {{6, 1, "    "}}, 6, 1},
      {"CtrlUEmptiesTheLine",
       Slow("abc") + Key(kLeft) + Ctrl('U'),
       "",
       0,
       false,
       0,
       {{6, 1, "    "}},
       6,
       1},
      {"CtrlECutsAtTheCursor",
       Slow("abcdef") + Key(kLeft, 2) + Ctrl('E'),
       "abcd",
       4,
       false,
       0,
       {{6, 1, "abcd   "}},
       6,
       5},
      {"CtrlEndCutsAtTheCursor",
       Slow("abcdef") + Key(kLeft, 2) + Key(kCtrlEnd),
       "abcd",
       4,
       false,
       0,
       {{6, 1, "abcd   "}},
       6,
       5},
      {"CtrlEAtTheEndKeepsAll", Slow("abc") + Ctrl('E'), "abc", 3, false, 0, {}, 6, 4},
      {"WordLeftOnce", Slow(words) + Key(kCtrlLeft), words, 9, false, 0, {}, 6, 10},
      {"WordLeftTwice", Slow(words) + Key(kCtrlLeft, 2), words, 4, false, 0, {}, 6, 5},
      {"WordLeftToTheStart", Slow(words) + Ctrl('B', 3), words, 0, false, 0, {}, 6, 1},
      {"WordLeftFromInsideAWord",
       Slow("hello") + Key(kLeft, 2) + Key(kCtrlLeft),
       "hello",
       0,
       false,
       0,
       {},
       6,
       1},
      {"WordRightOnce", Slow(words) + Key(kHome) + Key(kCtrlRight), words, 4, false, 0, {}, 6, 5},
      {"WordRightTwice", Slow(words) + Key(kHome) + Ctrl('F', 2), words, 9, false, 0, {}, 6, 10},
      {"WordRightToTheEnd",
       Slow(words) + Key(kHome) + Key(kCtrlRight, 3),
       words,
       14,
       false,
       0,
       {},
       6,
       15},
      {"WordRightOverPunctuation",
       Slow("x.,y") + Key(kHome) + Key(kCtrlRight),
       "x.,y",
       3,
       false,
       0,
       {},
       6,
       4},
      {"WordMoveSwitchesInsertOff",
       Slow("ab") + Key(kIns) + Key(kCtrlLeft),
       "ab",
       0,
       false,
       0,
       {},
       6,
       1},
      {"DeleteRemovesTheByteUnderTheCursor",
       Slow("abc") + Key(kHome) + Key(kDel),
       "bc",
       0,
       false,
       0,
       {{6, 1, "bc  "}},
       6,
       1},
      {"DeleteAtTheEndDoesNothing",
       Slow("abc") + Key(kDel),
       "abc",
       3,
       false,
       0,
       {{6, 1, "abc "}},
       6,
       4},
      {"DeleteKeepsInsertMode",
       Slow("abc") + Key(kHome) + Key(kIns) + Key(kDel),
       "bc",
       0,
       true,
       0,
       {},
       6,
       1},
      {"CtrlKAndCtrlN",
       Slow("abc") + Ctrl('K') + Key(kRight) + Ctrl('N'),
       "abc",
       3,
       false,
       0,
       {},
       6,
       4},
      {"CtrlBackslashAndCtrlBracket",
       Slow("abc") + Key(CharKey(29), 2) + Key(CharKey(28)) + Key(CharKey(29), 2),
       "abc",
       0,
       false,
       0,
       {},
       6,
       1},
      {"CtrlRTogglesInsert",
       Slow("ac") + Key(kLeft) + Ctrl('R') + Slow("b"),
       "abc",
       2,
       true,
       0,
       {{6, 1, "abc"}},
       6,
       3},
      {"InsTwiceIsOvertype", Key(kIns, 2) + Slow("a"), "a", 1, false, 0, {}, 6, 2},
      {"CtrlJDoesNothingButEndInsert",
       Slow("ab") + Key(kIns) + Ctrl('J'),
       "ab",
       2,
       false,
       0,
       {},
       6,
       3},
      {"CtrlATypesItsGlyph",
       Slow("a") + Ctrl('A') + Slow("b"),
       "a\x01"
       "b",
       3,
       false,
       0,
       {{6, 1,
         "a\x01"
         "b"}},
       6,
       4},
      {"KeysWithoutUseRingTheBell",
       Slow("ab") + Key(ExtendedKey(72)) + Key(ExtendedKey(80)) + Key(ExtendedKey(73)) +
           Key(ExtendedKey(81)) + Key(ExtendedKey(45)) + Ctrl('G') + Ctrl('L') +
           Key(ExtendedKey(15)) + Key(ExtendedKey(119)) + Key(ExtendedKey(94)) +
           Key(ExtendedKey(135)) + Key(CharKey(30)) + Key(CharKey(31)) + Key(ExtendedKey(3)),
       "ab",
       2,
       false,
       14,
       {{6, 1, "ab "}},
       6,
       3},
      {"FunctionKeysAreSilent",
       Slow("ab") + Key(ExtendedKey(59)) + Key(ExtendedKey(64)) + Key(ExtendedKey(68)) +
           Key(ExtendedKey(133)) + Key(ExtendedKey(134)),
       "ab",
       2,
       false,
       0,
       {{6, 1, "ab "}},
       6,
       3},
      {"UnlistedExtendedKeysAreIgnored",
       Slow("ab") + Key(ExtendedKey(155)) + Key(ExtendedKey(1)) + Key(ExtendedKey(26)),
       "ab",
       2,
       false,
       0,
       {},
       6,
       3},
      {"KeyboardMarksAreDiscarded",
       Slow("a") + Slow("\xfd\xe0\xf0") + Slow("b"),
       "ab",
       2,
       false,
       0,
       {{6, 1, "ab "}},
       6,
       3},
      {"FullLineRefusesAnotherCharacter",
       Slow(255, 'a') + Slow("b"),
       A(255),
       255,
       false,
       1,
       {},
       9,
       16},
      {"FullLineRefusesInInsertMode",
       Slow(255, 'a') + Key(kHome) + Key(kIns) + Slow("b"),
       A(255),
       0,
       true,
       1,
       {{6, 1, "aa"}},
       6,
       1},
      {"FullLineCanBeOvertyped",
       Slow(255, 'a') + Key(kHome) + Slow("b"),
       "b" + A(254),
       1,
       false,
       0,
       {{6, 1, "ba"}},
       6,
       2},
      {"FullLineRefusesTheBlankOfRight",
       Slow(255, 'a') + Key(kRight),
       A(255),
       255,
       false,
       1,
       {},
       9,
       16},
      {"TabThatWouldPassTheLimitIsRefused",
       Slow(250, 'a') + Key(kTab),
       A(250),
       250,
       false,
       1,
       {},
       9,
       11},
      {"SlowTypingFillsTheLine",
       Slow(250, 'a') + Slow("bcdef"),
       A(250) + "bcdef",
       255,
       false,
       0,
       {},
       9,
       16},
      {"TypedAheadGroupIsDroppedWhole",
       Slow(250, 'a') + Ahead("bcdefg"),
       A(250),
       250,
       false,
       1,
       {{9, 1, A(10) + " "}},
       9,
       11},
      {"SixteenWaitingGoInFirst",
       Slow(240, 'a') + Ahead(A(17, 'x')),
       A(240) + "x",
       241,
       false,
       1,
       {},
       9,
       2},
      // Keys that are discarded leave the group as if they had not come; a
      // function key is a key that does nothing, after the group has gone in.
      {"DiscardedKeysLeaveTheGroupWhole",
       Slow(250, 'a') +
           Script{{CharKey('b'), CharKey('c'), CharKey(0xFD), ExtendedKey(155), CharKey(0xE0),
                   CharKey('d'), CharKey('e'), CharKey('f'), CharKey('g')}},
       A(250),
       250,
       false,
       1,
       {{9, 1, A(10) + " "}},
       9,
       11},
      {"FunctionKeyPutsTheGroupIn",
       Slow(250, 'a') + Script{{CharKey('b'), CharKey('c'), ExtendedKey(59), CharKey('d'),
                                CharKey('e'), CharKey('f'), CharKey('g')}},
       A(250) + "bc",
       252,
       false,
       1,
       {{9, 1, A(10) + "bc "}},
       9,
       13},
      {"TypedAheadGroupThatFits",
       Slow("ab") + Ahead("cd"),
       "abcd",
       4,
       false,
       0,
       {{6, 1, "abcd "}},
       6,
       5},
      {"EightyBytesPutTheCursorOnTheNextRow",
       Slow(80, 'x'),
       A(80, 'x'),
       80,
       false,
       0,
       {{6, 1, A(80, 'x')}, {7, 1, " "}},
       7,
       1},
      {"AcceptMovesToTheEndOfTheText",
       Slow("abcdef") + Key(kHome) + Key(kEnter),
       "abcdef",
       0,
       false,
       0,
       {{6, 1, "abcdef "}},
       6,
       7,
       S::kAccepted},
      {"AcceptPutsWaitingCharactersIn",
       Slow("ab") + Ahead("cd") + Key(kEnter),
       "abcd",
       4,
       false,
       0,
       {},
       6,
       5,
       S::kAccepted},
      {"AcceptEndsInsertMode",
       Slow("ab") + Key(kIns) + Key(kEnter),
       "ab",
       2,
       false,
       0,
       {},
       6,
       3,
       S::kAccepted},
      {"BreakPrintsTheTailAgain",
       Slow("abcdef") + Key(kLeft, 3) + Ctrl('C'),
       "abcdef",
       3,
       false,
       0,
       {{6, 1, "abcdef "}},
       6,
       7,
       S::kBreak},
      {"CtrlBreakIsBreak", Slow("ab") + Key(kCtrlBreak), "ab", 2, false, 0, {}, 6, 3, S::kBreak},
      {"StartInTheRowFullState",
       Slow("ab"),
       "ab",
       2,
       false,
       0,
       {{5, 80, " "}, {6, 1, "ab "}},
       6,
       3,
       S::kGoOn,
       5,
       81},
      {"EmptyEditInTheRowFullStateShowsTheCursorBelow",
       {},
       "",
       0,
       false,
       0,
       {{6, 1, " "}},
       6,
       1,
       S::kGoOn,
       5,
       81},
      {"LinePastTheWindowScrollsIt",
       Slow("abcdefghij") + Key(kHome),
       "abcdefghij",
       0,
       false,
       0,
       {{23, 75, "abcdef"}, {24, 1, "ghij "}},
       23,
       75,
       S::kGoOn,
       24,
       75},
      {"InsertAcrossTheRowEnd",
       Slow("abcde") + Key(kHome) + Key(kIns) + Slow("X"),
       "Xabcde",
       1,
       true,
       0,
       {{6, 78, "Xab"}, {7, 1, "cde"}},
       6,
       79,
       S::kGoOn,
       6,
       78},
      {"DeleteAcrossTheRowEndBlanksTheOldTail",
       Slow("abcde") + Key(kHome) + Key(kDel, 2),
       "cde",
       0,
       false,
       0,
       {{6, 78, "cde"}, {7, 1, "  "}},
       6,
       78,
       S::kGoOn,
       6,
       78},
      {"FunctionKeyLineOn", Slow("ab") + Ctrl('T'), "ab", 2, false, 0, {{25, 1, Labels()}}, 6, 3},
      {"FunctionKeyLineOff",
       Slow("ab") + Ctrl('T', 2),
       "ab",
       2,
       false,
       0,
       {{25, 1, Blanks(80)}},
       6,
       3},
      // Bytes of redirected standard input.
      {"RedirectedZeroTypes254",
       Slow(std::string("a\0b\r", 4)),
       "a\xfe"
       "b",
       3,
       false,
       0,
       {{6, 1,
         "a\xfe"
         "b"}},
       6,
       4,
       S::kAccepted,
       6,
       1,
       false},
      {"RedirectedMarksAreTyped",
       Slow("\xfd\xe0\xf0\r"),
       "\xfd\xe0\xf0",
       3,
       false,
       0,
       {},
       6,
       4,
       S::kAccepted,
       6,
       1,
       false},
      {"RedirectedLineFeedDoesNothing",
       Slow("ab\ncd\r"),
       "abcd",
       4,
       false,
       0,
       {},
       6,
       5,
       S::kAccepted,
       6,
       1,
       false},
      {"RedirectedCharactersGoInGroupsOfSixteen",
       Slow(A(254) + "bc\r"),
       A(240),
       240,
       false,
       1,
       {},
       9,
       1,
       S::kAccepted,
       6,
       1,
       false},
      {"RedirectedThreeBreaks",
       Slow("ab\x03"),
       "ab",
       2,
       false,
       0,
       {},
       6,
       3,
       S::kBreak,
       6,
       1,
       false},
  };
  // The table is built at the first call and lives until the program ends, so the reference stays
  // valid.
  return cases;
}

// The column simply counts up, so col + n - 1 must not pass the end of the row. Cells hold
// unsigned bytes; the cast makes them comparable with the characters of a std::string.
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
  // Set after ClearScreen, so only what is printed from here on gets 0x1F (background 1,
  // foreground 15); cells that nothing touches keep 0x07, which lets a test tell how far the echo
  // reached. PrintLine leaves the cursor below the bar, so each test has to place it again.
  screen.SetColour(15, 1);
  screen.LocateCursor(6, 1);
  screen.PrintLine(Blanks(50));
}

class LineEditorTest : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, EditsAndShowsTheLine) {
  const EditCase& c = GetParam();
  Screen screen;
  PrepareScreen(screen);
  // Column 81 is a legal start here: row 5 is full and the next character belongs in row 6, column
  // 1.
  screen.PlaceCursor(c.startRow, c.startCol);
  // Drops what the preparation has gathered, so that the bells counted below come from the edit
  // alone.
  screen.TakePending();

  LineEditor editor(screen);
  LineEditor::Step step = LineEditor::Step::kGoOn;
  // As the keyboard loop drives it: waiting characters go in when no further
  // key is waiting, that is at the start of each group.
  for (const Group& group : c.keys) {
    // The check of step sits in the inner loop, yet it also passes over all later groups: once the
    // entry has ended, no further key reaches the editor.
    for (std::size_t i = 0; i < group.size() && step == LineEditor::Step::kGoOn; ++i) {
      // Later keys of a group find the earlier characters still waiting, which is what tells
      // typing ahead from slow typing.
      if (i == 0 && c.fromKeyboard) editor.PutWaiting();
      editor.ShowCursor();
      step = editor.HandleKey(group[i], c.fromKeyboard);
    }
  }
  // The last group may have left characters waiting, and no key follows to put them in. After
  // Enter or a break this must not be done here, since the editor has to have put them in itself.
  // For a script without keys this ShowCursor is the only call that moves the cursor, from the
  // full row 5 to row 6, column 1.
  if (step == LineEditor::Step::kGoOn) {
    if (c.fromKeyboard) editor.PutWaiting();
    editor.ShowCursor();
  }

  EXPECT_EQ(step, c.last);
  EXPECT_EQ(editor.line(), c.line);
  EXPECT_EQ(editor.position(), c.position);
  EXPECT_EQ(editor.insertMode(), c.insert);
  // An entry that has ended must leave nothing waiting; while it is open the second half makes the
  // check pass.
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
  // The shape counts only while the cursor is visible, so an ended entry is not asked for one.
  if (step == LineEditor::Step::kGoOn) {
    EXPECT_EQ(screen.cursorShape(), c.insert ? CursorShape::kHalfBlock : CursorShape::kUnderline);
  }
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, LineEditorTest, testing::ValuesIn(EditCases()),
                         [](const auto& info) { return info.param.name; });

TEST(LineEditorScreenTest, EchoTakesThePairInForceAndTheCellPastTheRowToo) {
  Screen screen;
  PrepareScreen(screen);
  // PrepareScreen ends with the cursor below the bar; the entry has to begin on it.
  screen.LocateCursor(6, 1);
  LineEditor editor(screen);
  for (int i = 0; i < 80; ++i) {
    editor.PutWaiting();
    editor.HandleKey(CharKey('x'));
  }
  // Each pass puts in the x of the pass before, so the 80th is still waiting after the loop.
  // Without this call the row would stay one short and the cursor would not reach row 7.
  editor.PutWaiting();
  editor.ShowCursor();
  EXPECT_EQ(screen.At(6, 1).attr, 0x1F);
  EXPECT_EQ(screen.At(6, 80).attr, 0x1F);
  // The bar is 50 columns wide and the row 80, but the blank under the cursor is still painted in
  // the entry's colours; the cell next to it shows that the painting stops there.
  EXPECT_EQ(screen.At(7, 1), (Cell{' ', 0x1F}));  // past the bar and the row, still the pair
  EXPECT_EQ(screen.At(7, 2), (Cell{' ', 0x07}));
}

// What a typewriter-like terminal shows of plain-line bytes: glyphs written at
// the cursor, BS one cell back, BEL nothing.
struct Typewriter {
  // One endless line without rows: a position in the edited line is directly an index here.
  std::string cells;
  std::size_t cursor = 0;
  // BS moves back without erasing and stops at the left edge, so a deleted character disappears
  // only if a blank is written over it. Feeding "ab\bc" gives the cells "ac" with the cursor at 2.
  void Feed(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\b') {
        if (cursor > 0) --cursor;
      } else if (c != '\a') {
        // The cursor is never beyond the end of cells, because it moves right only over a cell
        // that exists; adding one cell is therefore enough.
        if (cursor == cells.size()) cells.push_back(' ');
        cells[cursor++] = c;
      }
    }
  }
};

// Random edits: the plain-line echo always shows the line, blanks after it, and
// the cursor at the editing position; it sends nothing but glyphs, BS and BEL.
TEST(LineEditorPlainTest, ATypewriterShowsTheLineAndTheCursor) {
  // None of these keys ends the entry or switches the function key line, so the step HandleKey
  // returns can be ignored and all 60 steps act on an open line.
  const PcKey keys[] = {CharKey('a'), CharKey('b'), CharKey(' '), CharKey('.'), kBackspace,
                        kLeft,        kRight,       kHome,        kEnd,         kDel,
                        kIns,         kCtrlLeft,    kCtrlRight,   kCtrlEnd,     kTab,
                        kEsc,         CharKey(1)};
  // The fixed seed makes every run with the same standard library use the same keys, so the round
  // and step in a failure message can be found again.
  std::mt19937 random(8);
  for (int round = 0; round < 200; ++round) {
    Screen screen;
    // Code page 437 bytes: one byte a cell, and '?' for a control code's glyph.
    screen.OpenScreen(1, 1, false, LineForm::kCp437Glyphs);
    screen.ClearScreen();
    LineEditor editor(screen);
    Typewriter shown;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(keys) - 1);
    for (int step = 0; step < 60; ++step) {
      // About one time in three the characters are left waiting. Neither line() nor the echo may
      // show them yet, so the comparisons below must hold in both states.
      if (random() % 3 != 0) editor.PutWaiting();
      editor.ShowCursor();
      // Taken after ShowCursor, so the bytes include the moves that bring the cursor to the
      // editing position.
      const std::string bytes = screen.TakePlainBytes();
      shown.Feed(bytes);
      for (char c : bytes) ASSERT_TRUE(c == '\b' || c == '\a' || c >= ' ') << int(c);
      std::string line(editor.line());
      // The terminal gets '?' for the glyph of code 1 while the line keeps the code itself;
      // without this step the two would differ wherever CharKey(1) was typed.
      for (char& c : line) c = c == 1 ? '?' : c;
      std::string cells = shown.cells;
      // Cells that were never written count as blanks. The length only grows, so leftovers of a
      // longer line stay in place and are caught by the search for anything but blanks behind the
      // line.
      cells.resize(std::max(cells.size(), line.size()), ' ');
      ASSERT_EQ(cells.substr(0, line.size()), line) << "round " << round << " step " << step;
      ASSERT_EQ(cells.find_first_not_of(' ', line.size()), std::string::npos) << cells;
      ASSERT_EQ(shown.cursor, editor.position()) << "round " << round << " step " << step;
      // The key comes last, so the first step checks an untouched entry and the effect of each key
      // is seen in the bytes of the following step.
      editor.HandleKey(keys[pick(random)]);
    }
  }
}

TEST(LineEditorScreenTest, WithoutEchoNothingIsShown) {
  Screen screen;
  PrepareScreen(screen);
  screen.LocateCursor(6, 1);
  // The second argument switches the echo off; the line has to fill as usual while cells and
  // cursor stay as they were.
  LineEditor editor(screen, false);
  for (char ch : std::string("hello"))
    editor.HandleKey(CharKey(static_cast<std::uint8_t>(ch)), false);
  // No PutWaiting is called in this test: the five characters are still waiting when Enter comes,
  // and accepting the line puts them in.
  editor.HandleKey(CharKey(13), false);
  EXPECT_EQ(editor.line(), "hello");
  EXPECT_EQ(CellsText(screen, 6, 1, 5), Blanks(5));
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.col(), 1);
}

// Checks the mapping by itself, without a screen or an editor. Several control codes are ordinary
// characters here, such as 1 and 4, which type their glyph, so a new action for such a code takes
// a character away from the user.
TEST(LineEditorTableTest, EveryControlCodeHasItsAction) {
  using A = EditAction;
  const std::vector<std::pair<int, A>> expected = {{1, A::kType},         {2, A::kWordLeft},
                                                   {3, A::kBreak},        {4, A::kType},
                                                   {5, A::kEraseToEnd},   {6, A::kWordRight},
                                                   {7, A::kBell},         {8, A::kDeleteLeft},
                                                   {9, A::kTab},          {10, A::kNoAction},
                                                   {11, A::kStartOfLine}, {12, A::kBell},
                                                   {13, A::kAccept},      {14, A::kEndOfLine},
                                                   {15, A::kType},        {16, A::kType},
                                                   {17, A::kType},        {18, A::kInsertToggle},
                                                   {19, A::kType},        {20, A::kFunctionKeyLine},
                                                   {21, A::kEraseLine},   {22, A::kType},
                                                   {26, A::kType},        {27, A::kEraseLine},
                                                   {28, A::kCursorRight}, {29, A::kCursorLeft},
                                                   {30, A::kBell},        {31, A::kBell},
                                                   {32, A::kType},        {127, A::kType},
                                                   {255, A::kType}};
  for (const auto& [code, action] : expected) {
    EXPECT_EQ(ActionOf(CharKey(static_cast<std::uint8_t>(code)), true), action) << code;
  }
  EXPECT_EQ(ActionOf(kCtrlBreak, true), A::kBreak);
  // The source of the key changes its meaning: a zero byte from redirected input is typed, and as
  // 0xFE instead of 0.
  EXPECT_EQ(ActionOf(CharKey(0), false), A::kType);
  EXPECT_EQ(TypedChar(CharKey(0), false), 0xFE);
  // From the keyboard 0xFD is a mark and is discarded; in redirected input it is a character like
  // others. The second argument must therefore be passed on correctly wherever keys are handled.
  EXPECT_EQ(ActionOf(CharKey(0xFD), true), A::kIgnore);
  EXPECT_EQ(ActionOf(CharKey(0xFD), false), A::kType);
}

}  // namespace
}  // namespace yg
