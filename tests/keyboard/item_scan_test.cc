#include "keyboard/item_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace yg {
namespace {

struct ItemCase {
  const char* name;
  std::string line;
  std::optional<std::string> value;  // none: the line is refused

  friend void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }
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
        ItemCase{"EmptyLine", "", ""}, ItemCase{"OnlyBlanks", "   ", ""},
        ItemCase{"BlanksAroundAPath", "  C:\\Ansi\\  ", "C:\\Ansi\\"},
        ItemCase{"BlankInsideAPath", "C:\\My Ansi\\", "C:\\My Ansi\\"},
        ItemCase{"TabAndLineFeedBeforeTheValue", "\t\n abc", "abc"},
        ItemCase{"CaseKept", "MixedCase", "MixedCase"},
        // Only spaces come off the end; a tab there stays in the value.
        ItemCase{"TrailingTabKept", "abc\t", "abc\t"},
        ItemCase{"SpacesAfterATabCut", "abc \t ", "abc \t"},
        // Double quotes: closed, unclosed, followed by blanks or by text.
        ItemCase{"QuotedComma", "\"a,b\"", "a,b"},
        ItemCase{"QuotedBlanksKept", "  \"  padded  \"  ", "  padded  "},
        ItemCase{"UnclosedQuoteTakesTheRest", "\"unclosed, rest", "unclosed, rest"},
        ItemCase{"EmptyQuotes", "\"\"", ""},
        ItemCase{"TextAfterTheQuotesAndABlank", "\"abc\" x", std::nullopt},
        ItemCase{"TextRightAfterTheQuotes", "\"abc\"x", std::nullopt},
        ItemCase{"SecondItemAfterQuotes", "\"a\",b", std::nullopt},
        ItemCase{"QuotesInsideABareValue", "a\"b\"", "a\"b\""},
        // A comma outside quotes makes two items.
        ItemCase{"TwoItems", "a,b", std::nullopt},
        ItemCase{"CommaInAPath", "C:\\My,Ansi\\", std::nullopt},
        ItemCase{"OnlyAComma", ",", std::nullopt},
        ItemCase{"BlankThenComma", "abc ,", std::nullopt},
        ItemCase{"TrailingComma", "abc,", std::nullopt}),
    [](const testing::TestParamInfo<ItemCase>& info) { return info.param.name; });

}  // namespace
}  // namespace yg
