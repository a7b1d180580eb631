// The glyph a PC screen shows for a code page 437 byte, as one code point: what
// a terminal emulator's cell holds once it is sent the byte's UTF-8 form, for
// the tests that compare the model with such a cell.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/cp437.h"

namespace yg::testing {

inline char32_t Cp437Glyph(std::uint8_t byte) {
  const std::string_view utf8 = Cp437ToUtf8(byte);
  const auto lead = static_cast<unsigned char>(utf8[0]);
  if (utf8.size() == 1) return lead;
  char32_t glyph = lead & (utf8.size() == 2 ? 0x1F : 0x0F);
  for (const char next : utf8.substr(1))
    glyph = (glyph << 6) | (static_cast<unsigned char>(next) & 0x3F);
  return glyph;
}

}  // namespace yg::testing
