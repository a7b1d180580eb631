/*
 * Checks the code page 437 tables in both directions: from a byte to its glyph and UTF-8 form, and
 * from a Unicode character back to a byte. The test support's own Cp437Glyph supplies the
 * characters for the way back.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "support/cp437_glyph.h"

namespace yg {
namespace {

using testing::Cp437Glyph;

TEST(Cp437Test, GlyphSamples) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, U' ', " "},
      {0x01, U'\u263A', "\xe2\x98\xba"},
      {0x07, U'\u2022', "\xe2\x80\xa2"},
      {0x0D, U'\u266A', "\xe2\x99\xaa"},
      {0x1B, U'\u2190', "\xe2\x86\x90"},
      {0x20, U' ', " "},
      {0x41, U'A', "A"},
      {0x7E, U'~', "~"},
      {0x7F, U'\u2302', "\xe2\x8c\x82"},
      {0x80, U'\u00C7', "\xc3\x87"},
      {0x9E, U'\u20A7', "\xe2\x82\xa7"},
      {0xB0, U'\u2591', "\xe2\x96\x91"},
      {0xC4, U'\u2500', "\xe2\x94\x80"},
      {0xE1, U'\u00DF', "\xc3\x9f"},
      {0xFA, U'\u00B7', "\xc2\xb7"},
      {0xFE, U'\u25A0', "\xe2\x96\xa0"},
      {0xFF, U'\u00A0', "\xc2\xa0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int{c.byte};
  }
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  // Starts at 1 because byte 0 shows as a space, and a space leads back to 0x20. 0xFF does come
  // back, since its glyph is U+00A0 and not U+0020.
  for (int b = 1; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(byte)), byte) << b;
  }
}

TEST(Cp437Test, TypedCharactersFromUnicode) {
  EXPECT_EQ(Cp437FromUnicode(U' '), 0x20);
  EXPECT_EQ(Cp437FromUnicode(U'\u00E9'), 0x82);
  // Look-alikes share a byte: beta gives 0xE1, whose own glyph is the sharp s, and the ohm sign
  // gives 0xEA.
  EXPECT_EQ(Cp437FromUnicode(U'\u03B2'), 0xE1);
  EXPECT_EQ(Cp437FromUnicode(U'\u2126'), 0xEA);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\u4E00'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\0'), std::nullopt);
}

}  // namespace
}  // namespace yg
