// Code page 437, the PC's character set: the glyph of each byte in Unicode and
// UTF-8, and the way back for typed characters. How a reader is sent the
// glyphs is text/glyph_form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace yg {

// The glyph a PC screen shows for a byte, as UTF-8 (1 to 3 bytes): 0x00 as a
// blank, 0x01-0x1F and 0x7F as their pictures (U+263A ... U+2302), 0xFA as
// U+00B7, 0xFF as U+00A0.
std::string_view Cp437ToUtf8(std::uint8_t byte);
// The byte whose glyph a character is, for typed text: the glyph of every byte
// but 0x00 (U+0020 gives 0x20), plus a few look-alikes (U+03B2 as 0xE1, U+2126 as
// 0xEA). Nothing for other characters.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t codepoint);

}  // namespace yg
