#include "keyboard/item_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace yg {
namespace {

struct ItemCase {
  std::string line;
  std::optional<std::string> value;  // none: the line is refused
};

class ItemScanTest : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemScanTest, TakesOneValue) {
  const ItemCase& c = GetParam();
  std::optional<std::string_view> got = ScanItem(c.line);
  ASSERT_EQ(got.has_value(), c.value.has_value()) << "line [" << c.line << "]";
  if (got) {
    EXPECT_EQ(std::string(*got), *c.value) << "line [" << c.line << "]";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ItemScanTest,
    testing::Values(
        // Blanks around a bare value.
        ItemCase{"", ""}, ItemCase{"   ", ""}, ItemCase{"  C:\\Ansi\\  ", "C:\\Ansi\\"},
        ItemCase{"C:\\My Ansi\\", "C:\\My Ansi\\"}, ItemCase{"\t\n abc", "abc"},
        ItemCase{"MixedCase", "MixedCase"},
        // Only spaces come off the end; a tab there stays in the value.
        ItemCase{"abc\t", "abc\t"}, ItemCase{"abc \t ", "abc \t"},
        // Double quotes: closed, unclosed, followed by blanks or by text.
        ItemCase{"\"a,b\"", "a,b"}, ItemCase{"  \"  padded  \"  ", "  padded  "},
        ItemCase{"\"unclosed, rest", "unclosed, rest"}, ItemCase{"\"\"", ""},
        ItemCase{"\"abc\" x", std::nullopt}, ItemCase{"\"abc\"x", std::nullopt},
        ItemCase{"\"a\",b", std::nullopt}, ItemCase{"a\"b\"", "a\"b\""},
        // A comma outside quotes makes two items.
        ItemCase{"a,b", std::nullopt}, ItemCase{"C:\\My,Ansi\\", std::nullopt},
        ItemCase{",", std::nullopt}, ItemCase{"abc ,", std::nullopt},
        ItemCase{"abc,", std::nullopt}));

}  // namespace
}  // namespace yg
