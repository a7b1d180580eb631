/*
 * Checks the text form of a journal's head and the form of a journal's file name. A sample head is
 * encoded and decoded back, and its text is then cut short or altered to see that the decoder
 * answers kBroken. A head with its old sum decodes as kWhole, and one without it as kUnfinished.
 * The tests share only the sample head, which each takes as a fresh copy, so a change in one
 * cannot reach another.
 */
#include "files/journal_format.h"

#include <gtest/gtest.h>

#include <string>

namespace yg {
namespace {

JournalHead AHead() {
  JournalHead head;
  // The name is 41 bytes long, its space and line end included, and the "target 41" edits further
  // down rely on that count. The line end shows that the name is read by its length, not up to the
  // next line.
  head.target = "/srv/bbs/afiles/logon ans\nwith a line end";
  head.device = 2049;
  // The largest 64-bit unsigned value, so a decoder that went through a signed or narrower type
  // would fail here.
  head.inode = 18446744073709551615ull;
  head.oldSize = 3000;
  head.newSize = 40000;
  head.newSum = 0x0123456789abcdefull;
  head.oldSum = 0xfedcba9876543210ull;
  return head;
}

TEST(JournalFormat, AHeadReadsBackAsItWasWritten) {
  for (const bool whole : {true, false}) {
    JournalHead written = AHead();
    if (!whole) written.oldSum.reset();
    const std::string text = EncodeJournalHead(written);
    JournalHead read;
    std::size_t size = 0;
    // Old bytes follow the head in a journal, so the size given back must stop at the head's own
    // end and not count them.
    EXPECT_EQ(DecodeJournalHead(text + "the old bytes", &read, &size),
              whole ? HeadState::kWhole : HeadState::kUnfinished);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(read.target, written.target);
    EXPECT_EQ(read.device, written.device);
    EXPECT_EQ(read.inode, written.inode);
    EXPECT_EQ(read.oldSize, written.oldSize);
    EXPECT_EQ(read.newSize, written.newSize);
    EXPECT_EQ(read.newSum, written.newSum);
    EXPECT_EQ(read.oldSum, written.oldSum);
  }
}

TEST(JournalFormat, TheOldSumIsWrittenInItsPlaceLater) {
  JournalHead head = AHead();
  head.oldSum.reset();
  std::string text = EncodeJournalHead(head);
  // Sixteen dashes hold the place of the sixteen digits, so filling in the sum later moves no
  // other byte.
  EXPECT_EQ(text.substr(OldSumOffset(text.size()), 16), "----------------");
  text.replace(OldSumOffset(text.size()), 16, SumDigits(0xfedcba9876543210ull));
  EXPECT_EQ(text, EncodeJournalHead(AHead()));
}

TEST(JournalFormat, AHeadCutShortAnywhereIsBroken) {
  // A journal whose writer died while it wrote its head.
  const std::string text = EncodeJournalHead(AHead());
  // The bound leaves out the full length, the one size at which the head is whole.
  for (std::size_t size = 0; size < text.size(); ++size) {
    JournalHead read;
    std::size_t at = 0;
    EXPECT_EQ(DecodeJournalHead(text.substr(0, size), &read, &at), HeadState::kBroken) << size;
    // The room the writer reserved reads as zero bytes.
    EXPECT_EQ(DecodeJournalHead(text.substr(0, size) + std::string(100, '\0'), &read, &at),
              HeadState::kBroken)
        << size;
  }
}

TEST(JournalFormat, OnlyTheFormWrittenIsAHead) {
  const std::string text = EncodeJournalHead(AHead());
  struct Change {
    const char* what;
    std::string from;
    std::string to;
  } changes[] = {
      {"another version", "journal 1", "journal 2"},
      {"a name longer than its count", "target 41\n", "target 40\n"},
      {"a name shorter than its count", "target 41\n", "target 42\n"},
      {"a count with a leading zero", "target 41\n", "target 041\n"},
      {"a signed number", "old size 3000", "old size +3000"},
      {"a negative size", "old size 3000", "old size -3000"},
      {"a number too big", "device 2049", "device 99999999999999999999"},
      {"a number that is not one", "new size 40000", "new size 4e4"},
      {"an upper-case sum", "0123456789abcdef", "0123456789ABCDEF"},
      {"a short sum", "new sum 0123456789abcdef", "new sum 0123456789abcde"},
      {"no new sum", "new sum 0123456789abcdef", "new sum ----------------"},
      {"a line in another order", "device 2049\ninode", "inode 2049\ndevice"},
      {"no end", "3210\n\n", "3210\nx"},
  };
  // Each edit must find its text, or the head would go unchanged and the case would test nothing.
  for (const Change& c : changes) {
    std::string changed = text;
    const std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    changed.replace(at, c.from.size(), c.to);
    JournalHead read;
    std::size_t size = 0;
    EXPECT_EQ(DecodeJournalHead(changed, &read, &size), HeadState::kBroken) << c.what;
  }
  // The explicit length of 4 keeps the zero byte and the "b" after it; without it the string would
  // end at "/a".
  for (const std::string& target : {std::string(), std::string("/a\0b", 4)}) {
    JournalHead head = AHead();
    head.target = target;
    JournalHead read;
    std::size_t size = 0;
    EXPECT_EQ(DecodeJournalHead(EncodeJournalHead(head), &read, &size), HeadState::kBroken)
        << target.size();
  }
}

TEST(JournalFormat, JournalsHaveANameOfTheirOwn) {
  EXPECT_EQ(JournalName("0123456789abcdef"), ".yulegram-journal-0123456789abcdef");
  EXPECT_TRUE(IsJournalName(".yulegram-journal-0123456789abcdef"));
  // Among these are 15 and 17 digits where 16 are due, upper-case digits, a "g", and a missing
  // leading dot.
  for (const char* name :
       {".yulegram-journal-0123456789abcde", ".yulegram-journal-0123456789abcdef0",
        ".yulegram-journal-0123456789ABCDEF", ".yulegram-journal-0123456789abcdeg",
        "yulegram-journal-0123456789abcdef", ".yulegram-journal.0123456789abcdef",
        ".#logon.ans0123456789abcdef", ".yulegram-journal-"}) {
    EXPECT_FALSE(IsJournalName(name)) << name;
  }
}

}  // namespace
}  // namespace yg
