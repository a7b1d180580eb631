/*
 * Checks the comparing and joining of texts and the limits of the store that holds them. A join
 * takes plain strings, Texts or TempText intermediates, and its result is kept in a Text, while
 * the store counts the bytes in use and the intermediates alive. ErrorOf turns a thrown Failure
 * into its code, so a test can tell a result that is too long from a store that is full.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/failure.h"

namespace yg {
namespace {

// Gives nothing when f returns normally, which equals no expected code, so a missing error fails
// the test. An exception of another type passes through.
std::optional<std::uint16_t> ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return std::nullopt;
}

TEST(TextEquality, LengthAndEveryByteCount) {
  EXPECT_FALSE(TextEquals("SETUP", "Setup"));
  EXPECT_TRUE(TextEquals("", ""));
  EXPECT_FALSE(TextEquals("ANSI", "ANSI "));
  // The explicit length keeps the NUL and what follows it; built from the bare literal, both
  // strings would be just "a".
  EXPECT_TRUE(TextEquals(std::string("a\0b", 3), std::string("a\0b", 3)));
  EXPECT_FALSE(TextEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(TextCodes, FirstCharCodeAndLength) {
  // The code is unsigned: 255, not the -1 a signed char would give.
  EXPECT_EQ(FirstCharCode("\xFF"), 255);
  EXPECT_EQ(FirstCharCode("y"), 121);
  EXPECT_EQ(ErrorOf([] { FirstCharCode(""); }), kIllegalFunctionCall);
  EXPECT_EQ(TextLength(std::string(32767, 'x')), 32767);
  EXPECT_EQ(TextLength(""), 0);
}

TEST(TextJoin, JoinsAndChecksTheLengthBeforeSeekingRoom) {
  TextStore store(100);
  Text joined = JoinText(store, "Copy ", "C:\\Ansi\\");
  EXPECT_EQ(joined.bytes(), "Copy C:\\Ansi\\");
  // Plain operands take no room in the store: only the 5 + 8 = 13 bytes of the result count.
  EXPECT_EQ(store.used(), joined.size());
  EXPECT_EQ(store.intermediates(), 0);

  std::string longest(32767, 'a');
  // The store is far too small for the result: error 5 must come first.
  EXPECT_EQ(ErrorOf([&] { JoinText(store, longest, "b"); }), kIllegalFunctionCall);
  // 110 bytes is a legal length, so here it is the store of 100 that refuses.
  EXPECT_EQ(ErrorOf([&] { JoinText(store, std::string(60, 'a'), std::string(50, 'b')); }),
            kOutOfStringSpace);
  EXPECT_EQ(store.intermediates(), 0) << "a failed join leaves no intermediate behind";
  EXPECT_EQ(store.used(), joined.size());

  // An intermediate operand is given back even when the join fails.
  EXPECT_EQ(ErrorOf([&] { JoinText(store, TempText::Make(store, "abc"), longest); }),
            kIllegalFunctionCall);
  // 93 bytes would fit an empty store, but joined holds 13 of the 100 and leaves at most 87.
  EXPECT_EQ(ErrorOf([&] { JoinText(store, TempText::Make(store, "abc"), std::string(90, 'z')); }),
            kOutOfStringSpace);
  EXPECT_EQ(store.intermediates(), 0);
  EXPECT_EQ(store.used(), joined.size());
}

TEST(TextJoin, UpToTheLongestTextAndNotOneByteMore) {
  struct Case {
    std::size_t first, second;
    bool fits;
  };
  const Case cases[] = {
      {32766, 1, true},  {1, 32766, true},  {16384, 16383, true},  {0, 32767, true},
      {32767, 1, false}, {1, 32767, false}, {16384, 16384, false}, {32767, 32767, false},
  };
  for (const Case& c : cases) {
    // A fresh store for each case, so that used() counts this join alone.
    TextStore store;
    const std::string a(c.first, 'a');
    const std::string b(c.second, 'b');
    if (!c.fits) {
      EXPECT_EQ(ErrorOf([&] { JoinText(store, a, b); }), kIllegalFunctionCall)
          << c.first << "+" << c.second;
      EXPECT_EQ(store.used(), 0u);
      continue;
    }
    Text joined = JoinText(store, a, b);
    EXPECT_EQ(joined.bytes(), a + b) << c.first << "+" << c.second;
    // Each pair that fits adds up to exactly 32767, so one expected value serves them all.
    EXPECT_EQ(store.used(), kMaxTextLength);
  }
}

TEST(TextJoin, FourPieceJoinHoldsAtMostTwoIntermediates) {
  TextStore store;
  Text path = TempText::Make(store, "C:\\Ansi\\");
  Text out = TempText::Make(store, "C:\\Telegard\\Afiles\\Logon.ans");
  // Each inner result is an intermediate that the next join uses up; the last one is kept in a
  // Text. What remains is path, out and command: 8 + 28 + 52 = 88 bytes.
  Text command =
      JoinText(store, JoinText(store, JoinText(store, "Copy ", path), "greet3.ans "), out);
  EXPECT_EQ(command.bytes(), "Copy C:\\Ansi\\greet3.ans C:\\Telegard\\Afiles\\Logon.ans");
  EXPECT_EQ(store.intermediates(), 0);
  EXPECT_EQ(store.used(), path.size() + out.size() + command.size());
}

TEST(TextStoreLimits, TwentyIntermediatesAtOnce) {
  TextStore store;
  // The vector keeps all twenty alive at once; dropping one frees the place for another.
  std::vector<TempText> held;
  for (int i = 0; i < 20; ++i) held.push_back(TempText::Make(store, "x"));
  EXPECT_EQ(ErrorOf([&] { TempText::Make(store, "21st"); }), kStringFormulaTooComplex);
  held.pop_back();
  EXPECT_NO_THROW(TempText::Make(store, "fits again"));
}

TEST(TextStoreLimits, FullStoreAndReleasedRoom) {
  TextStore store(10);
  Text a = TempText::Make(store, "12345678");
  // 8 + 3 = 11 bytes, one more than the store holds.
  EXPECT_EQ(ErrorOf([&] { TempText::Make(store, "abc"); }), kOutOfStringSpace);
  a = TempText::Make(store, "");
  EXPECT_EQ(store.used(), 0u) << "storing a new value gives the old one's room back";
  // Needs all 10 bytes, so it fits only because a gave up its 8.
  Text b = TempText::Make(store, "abcdefghij");
  EXPECT_EQ(store.used(), 10u);
}

}  // namespace
}  // namespace yg
