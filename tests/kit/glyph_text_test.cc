#include "kit/glyph_text.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

TEST(GlyphText, EveryByteIsItsGlyph) {
  EXPECT_EQ(GlyphLine("ansi/\x1b]0;X\a"), "ansi/\u2190]0;X\u2022\n");
  // A line feed, a CR and a C1 control in UTF-8 (C2 9B) end no line and act on nothing.
  EXPECT_EQ(GlyphLine("a\nb\rc"), "a\u25D9b\u266Ac\n");
  EXPECT_EQ(GlyphLine("\xc2\x9b"), "\u252C\u00A2\n");
  EXPECT_EQ(GlyphLine(std::string_view("\0\x7f\xfa", 3)), " \u2302\u00B7\n");
}

TEST(GlyphText, ARunsTextIsOneLinePerCrLf) {
  EXPECT_EQ(GlyphText("one\r\ntwo\r\n"), "one\ntwo\n");
  EXPECT_EQ(GlyphText("one\r\nlast"), "one\nlast\n");
  EXPECT_EQ(GlyphText("a\nb\r\n\r\n"), "a\u25D9b\n\n");
  EXPECT_EQ(GlyphText(""), "");
}

}  // namespace
}  // namespace yg
