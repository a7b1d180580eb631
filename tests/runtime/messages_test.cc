#include "runtime/messages.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

TEST(MessageTable, LooksUpErrorsAndFallsBack) {
  EXPECT_EQ(MessageText(53), "File not found");
  EXPECT_EQ(MessageText(0x1035), "File not found");
  EXPECT_EQ(MessageText(61), "Disk full");
  EXPECT_EQ(MessageText(0x8007), "Hit any key to return to system");
  EXPECT_EQ(MessageText(200), "Unprintable error");
  EXPECT_EQ(MessageText(0x7777), "Unprintable error");
}

}  // namespace
}  // namespace yg
