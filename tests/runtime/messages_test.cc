#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "support/message_texts.h"

namespace yg {
namespace {

// 53 is 0x35, so 0x1035 is the same error with 0x1000 added and gives the same text. 200 and
// 0x7777 get the fallback.
TEST(MessageTable, LooksUpErrorsAndFallsBack) {
  EXPECT_EQ(MessageText(53), "File not found");
  EXPECT_EQ(MessageText(0x1035), "File not found");
  EXPECT_EQ(MessageText(61), "Disk full");
  EXPECT_EQ(MessageText(0x8007), "Hit any key to return to system");
  EXPECT_EQ(MessageText(200), "Unprintable error");
  EXPECT_EQ(MessageText(0x7777), "Unprintable error");
}

// The table is keyed by names; the ids themselves are fixed numbers, which the
// end codes and the report depend on.
TEST(MessageTable, EveryTextStandsUnderItsId) {
  using Rows = std::span<const testing::MessageRow>;
  for (Rows rows : {Rows(testing::kErrorTexts), Rows(testing::kOtherTexts)}) {
    for (const testing::MessageRow& entry : rows) {
      EXPECT_EQ(MessageText(entry.id), entry.text) << std::hex << entry.id;
      if (entry.id < 0x100) {
        EXPECT_EQ(MessageText(static_cast<std::uint16_t>(0x1000 + entry.id)), entry.text)
            << entry.id;
      }
    }
  }
}

}  // namespace
}  // namespace yg
