/*
 * Runs whole line entries and key polls through a Keyboard on a real Screen and TextStore, with
 * scripted keys or bytes in place of the terminal or redirected input. The fixture opens the
 * screen and puts the cursor on row 6, a test queues its input, and the call under test pulls it
 * until Enter, a break or the end of the script. Results are read back from the returned text, the
 * screen, the pending bells and the redirected bytes. Input is queued before the call that needs
 * it, since a script that runs dry counts as the end of input.
 */
#include "keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "runtime/messages.h"
#include "runtime/run_end.h"
#include "support/row_text.h"

namespace yg {
namespace {

using namespace std::string_literals;

using testing::RowText;

// How a call ended: "break" (Ctrl-Break), "end" (a plain end), the error
// number of a failure, "keys ended" (the keyboard's report), or "returned".
template <class Call>
std::string EndOf(Call&& call) {
  // An exception of another type passes through, and the test framework reports it as a failure of
  // the test.
  try {
    call();
  } catch (const EndRequest& end) {
    if (end.endCode() == kBreakCode) return "break";
    return end.endCode() == 0 ? "end" : "end code " + std::to_string(end.endCode());
  } catch (const Failure& failure) {
    return "error " + std::to_string(failure.code());
  } catch (const KeysEnded&) {
    return "keys ended";
  }
  return "returned";
}

// Keys in groups: the keys of a group are all waiting once its first has come.
class ScriptedKeys final : public KeySource {
 public:
  // A group needs at least one key, because NextKey takes the front of the group unchecked.
  void Add(std::vector<PcKey> group) { groups_.emplace_back(group.begin(), group.end()); }
  void Type(std::string_view chars) {  // each character on its own, at typing speed
    for (char ch : chars) Add({CharKey(static_cast<std::uint8_t>(ch))});
  }

  // Between groups nothing waits, even with more groups queued; WaitForKey lets the next one
  // arrive.
  bool KeyWaiting() override { return !groups_.empty() && started_; }
  std::optional<PcKey> NextKey() override {
    if (groups_.empty()) return std::nullopt;
    PcKey key = groups_.front().front();
    groups_.front().pop_front();
    // The rest of the group goes on waiting; after its last key the next group stays unseen until
    // WaitForKey. Of {a, b} and {c}, polling gets a and b and then finds nothing.
    started_ = !groups_.front().empty();
    if (!started_) groups_.pop_front();
    return key;
  }
  bool WaitForKey() override {
    started_ = !groups_.empty();
    return started_;
  }
  void DiscardWaiting() override { groups_.clear(); }
  void WaitAnyKey() override { NextKey(); }

 private:
  std::deque<std::deque<PcKey>> groups_;
  bool started_ = false;
};

class ScriptedBytes final : public ByteSource {
 public:
  explicit ScriptedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint8_t> NextByte() override {
    if (at_ == bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The screen as the setup dialog has it before its first entry.
class KeyboardTest : public ::testing::Test {
 protected:
  void OpenScreen(bool stdoutRedirected) {
    screen_.OpenScreen(1, 1, stdoutRedirected);
    screen_.ClearScreen();
    screen_.SetColour(15, 1);
    screen_.LocateCursor(6, 1);
  }
  void SetUp() override { OpenScreen(false); }

  Screen screen_;
  TextStore store_;
  ScriptedKeys keys_;
};

// The blanks around the text are cut from the value but stay on the screen; the line end takes the
// cursor from row 6 to row 7.
TEST_F(KeyboardTest, InputLineReturnsTheValueAndEndsTheLine) {
  keys_.Type("  C:\\Ansi\\  \r");
  Keyboard keyboard(screen_, store_, keys_);
  Text value = keyboard.InputLine();
  EXPECT_EQ(value.bytes(), "C:\\Ansi\\");
  EXPECT_EQ(RowText(screen_, 6), "  C:\\Ansi\\");
  EXPECT_EQ(screen_.row(), 7);
  EXPECT_EQ(screen_.col(), 1);
  EXPECT_FALSE(screen_.cursorVisible());
}

TEST_F(KeyboardTest, EnterOnBlanksReturnsTheEmptyText) {
  keys_.Type("   \r");
  Keyboard keyboard(screen_, store_, keys_);
  EXPECT_EQ(keyboard.InputLine().size(), 0u);
}

// A comma outside quotes makes the line unfit for one value. The answer leaves row 7 empty and
// stands on row 8, and the second entry starts on row 9, where the quotes show although the value
// lacks them.
TEST_F(KeyboardTest, ARefusedLineIsAnsweredAndTypedAgain) {
  keys_.Type("a,b\r\"a,b\"\r");
  Keyboard keyboard(screen_, store_, keys_);
  Text value = keyboard.InputLine();
  EXPECT_EQ(value.bytes(), "a,b");
  EXPECT_EQ(RowText(screen_, 6), "a,b");
  EXPECT_EQ(RowText(screen_, 7), "");
  EXPECT_EQ(RowText(screen_, 8), MessageText(kRedoFromStart));
  EXPECT_EQ(RowText(screen_, 9), "\"a,b\"");
  EXPECT_EQ(screen_.At(8, 1).attr, 0x1F);  // in the pair in force
  EXPECT_EQ(screen_.row(), 10);
}

// The eightieth byte already takes the cursor to row 7, so the line end goes from there to row 8.
TEST_F(KeyboardTest, EightyBytesLeaveOneEmptyRow) {
  keys_.Type(std::string(80, 'x') + "\r");
  Keyboard keyboard(screen_, store_, keys_);
  EXPECT_EQ(keyboard.InputLine().size(), 80u);
  EXPECT_EQ(screen_.row(), 8);
  EXPECT_EQ(screen_.col(), 1);
  EXPECT_EQ(RowText(screen_, 7), "");
}

// 250 + 6 = 256 passes the limit of 255, so the group of six is refused as a whole with a single
// bell.
TEST_F(KeyboardTest, TypedAheadKeysGoInAsOneGroup) {
  keys_.Type(std::string(250, 'a'));
  keys_.Add({CharKey('b'), CharKey('c'), CharKey('d'), CharKey('e'), CharKey('f'), CharKey('g')});
  keys_.Type("\r");
  Keyboard keyboard(screen_, store_, keys_);
  EXPECT_EQ(keyboard.InputLine().bytes(), std::string(250, 'a'));
  EXPECT_EQ(screen_.TakePending().bells, 1);
}

// Two steps left put the cursor on the e, column 5. The break prints ef again, which leaves it in
// column 7, and adds no line end.
TEST_F(KeyboardTest, BreakPrintsTheTailAndEndsTheRun) {
  keys_.Type("abcdef");
  keys_.Add({ExtendedKey(scan::kLeft)});
  keys_.Add({ExtendedKey(scan::kLeft)});
  keys_.Type("\x03");
  Keyboard keyboard(screen_, store_, keys_);
  try {
    keyboard.InputLine();
    FAIL() << "no break";
  } catch (const EndRequest& end) {
    EXPECT_EQ(end.endCode(), kBreakCode);
  }
  EXPECT_EQ(RowText(screen_, 6), "abcdef");
  EXPECT_EQ(screen_.row(), 6);
  EXPECT_EQ(screen_.col(), 7);
}

TEST_F(KeyboardTest, InputThatEndsInTheEntryIsError62) {
  keys_.Type("abc");
  Keyboard keyboard(screen_, store_, keys_);
  try {
    keyboard.InputLine();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kInputPastEndOfFile);
  }
}

// Seven bytes do not fit a store of 4, two do. A failed store gets its own message above the redo,
// one row more than a refused line.
TEST_F(KeyboardTest, OutOfStringSpaceIsAnsweredAndTypedAgain) {
  TextStore small(4);
  keys_.Type("toolong\rok\r");
  Keyboard keyboard(screen_, small, keys_);
  Text value = keyboard.InputLine();
  EXPECT_EQ(value.bytes(), "ok");
  EXPECT_EQ(RowText(screen_, 6), "toolong");
  EXPECT_EQ(RowText(screen_, 7), "");
  EXPECT_EQ(RowText(screen_, 8), MessageText(kOutOfStringSpace));
  EXPECT_EQ(RowText(screen_, 9), MessageText(kRedoFromStart));
  EXPECT_EQ(RowText(screen_, 10), "ok");
}

TEST_F(KeyboardTest, TooManyIntermediatesIsAnsweredToo) {
  std::vector<TempText> held;
  // Takes up all the intermediates; held keeps them until the test ends, so no retry can find one
  // free.
  for (int i = 0; i < TextStore::kMaxIntermediates; ++i)
    held.push_back(TempText::Make(store_, "x"));
  keys_.Type("abc\r");
  Keyboard keyboard(screen_, store_, keys_);
  // Every retry fails alike, until the keys run out.
  EXPECT_EQ(EndOf([&] { keyboard.InputLine(); }), "error " + std::to_string(kInputPastEndOfFile));
  EXPECT_EQ(RowText(screen_, 8), MessageText(kStringFormulaTooComplex));
  EXPECT_EQ(RowText(screen_, 9), MessageText(kRedoFromStart));
}

TEST_F(KeyboardTest, RedirectedOutputTakesTheLineEndsAndTheRedo) {
  OpenScreen(true);
  keys_.Type("a,b\rc\r");
  Keyboard keyboard(screen_, store_, keys_);
  EXPECT_EQ(keyboard.InputLine().bytes(), "c");
  // One line end for the first Enter, then an empty line and the message, then the line end of the
  // second Enter. The typed characters are not sent.
  EXPECT_EQ(screen_.TakeRedirectedBytes(), "\r\n\r\nRedo from start\r\n\r\n");
  // The screen shows the editing and the line ends after Enter, nothing else.
  EXPECT_EQ(RowText(screen_, 6), "a,b");
  EXPECT_EQ(RowText(screen_, 7), "c");
  EXPECT_EQ(screen_.row(), 8);
}

TEST_F(KeyboardTest, RedirectedInputIsEchoedOnTheConsole) {
  // The s suffix keeps the zero byte, which would otherwise end the literal. It is entered as
  // character 254, and the line feed adds nothing.
  ScriptedBytes bytes("ab\x00\n\r"s);
  Keyboard keyboard(screen_, store_, bytes);
  EXPECT_EQ(keyboard.InputLine().bytes(), "ab\xfe");
  EXPECT_EQ(RowText(screen_, 6), "ab\xfe");
  EXPECT_EQ(screen_.row(), 7);
}

TEST_F(KeyboardTest, RedirectedInputAndOutputShowNothing) {
  OpenScreen(true);
  ScriptedBytes bytes("ab\r");
  Keyboard keyboard(screen_, store_, bytes);
  EXPECT_EQ(keyboard.InputLine().bytes(), "ab");
  EXPECT_EQ(RowText(screen_, 6), "");
  EXPECT_EQ(screen_.TakeRedirectedBytes(), "\r\n");
}

TEST_F(KeyboardTest, RedirectedInputEndingInTheEntryIsError62) {
  ScriptedBytes bytes("abc");
  Keyboard keyboard(screen_, store_, bytes);
  try {
    keyboard.InputLine();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kInputPastEndOfFile);
  }
}

TEST_F(KeyboardTest, RedirectedThreeBreaks) {
  ScriptedBytes bytes("ab\x03");
  Keyboard keyboard(screen_, store_, bytes);
  EXPECT_EQ(EndOf([&] { keyboard.InputLine(); }), "break");
}

TEST_F(KeyboardTest, PollKeyReportsKeysAsTexts) {
  // A character key is reported as its one byte, an extended key as a zero byte and its scan code:
  // F1 as 0 and 59, the semicolon.
  struct Poll {
    PcKey key;
    std::string text;
  };
  const std::vector<Poll> polls = {
      {CharKey('y'), "y"},
      {CharKey('Y'), "Y"},
      {CharKey(13), "\r"},
      {CharKey(27), "\x1b"},
      {CharKey(8), "\b"},
      {CharKey(3), "\x03"},
      {ExtendedKey(scan::kF1), "\0;"s},
      {ExtendedKey(scan::kUp), "\0H"s},
      {ExtendedKey(scan::kF12), "\0\x86"s},
      {ExtendedKey(scan::kAltX), "\0-"s},
      {ExtendedKey(scan::kCtrl2), "\0\x03"s},
      {CharKey(0xFE), "\xfe"},
  };
  Keyboard keyboard(screen_, store_, keys_);
  EXPECT_EQ(keyboard.PollKey().size(), 0u);
  for (const Poll& poll : polls) {
    keys_.Add({poll.key});
    keyboard.WaitForKey();
    EXPECT_EQ(std::string(keyboard.PollKey().bytes()), poll.text);
    EXPECT_EQ(keyboard.PollKey().size(), 0u);
  }
}

// A single poll passes six keys by and returns n; with nothing but Ctrl-Break waiting it returns
// the empty text, not a break.
TEST_F(KeyboardTest, PollKeyPassesOverDiscardedKeys) {
  keys_.Add({kCtrlBreak, ExtendedKey(scan::kAltLeft), CharKey(0xFD), CharKey(0xE0), CharKey(0xF0),
             ExtendedKey(scan::kAltEsc), CharKey('n')});
  keys_.Add({kCtrlBreak});
  Keyboard keyboard(screen_, store_, keys_);
  keyboard.WaitForKey();
  EXPECT_EQ(keyboard.PollKey().bytes(), "n");
  keyboard.WaitForKey();
  EXPECT_EQ(keyboard.PollKey().size(), 0u);
  EXPECT_EQ(screen_.TakePending().bells, 0);
}

TEST_F(KeyboardTest, PollKeyOnRedirectedInputReadsABytePerCall) {
  // Here a zero byte comes back as it is, not as the 254 of a line entry, and does not pair with
  // the byte after it.
  ScriptedBytes bytes("\0y"s);
  Keyboard keyboard(screen_, store_, bytes);
  EXPECT_EQ(std::string(keyboard.PollKey().bytes()), "\0"s);
  EXPECT_EQ(keyboard.PollKey().bytes(), "y");
  EXPECT_EQ(EndOf([&] { keyboard.PollKey(); }), "keys ended");
}

TEST_F(KeyboardTest, WaitForKeyReportsTheEndOfTheTerminalsInput) {
  Keyboard keyboard(screen_, store_, keys_);
  EXPECT_EQ(EndOf([&] { keyboard.WaitForKey(); }), "keys ended");
}

}  // namespace
}  // namespace yg
