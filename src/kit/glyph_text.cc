/*
 * Turns code page 437 bytes into UTF-8 lines; GlyphText cuts at each CR LF and hands the pieces to
 * GlyphLine.
 */
#include "kit/glyph_text.h"

#include "text/glyph_form.h"

namespace yg {

std::string GlyphLine(std::string_view bytes) {
  std::string out = GlyphsOf(bytes, GlyphForm::kUtf8);
  out += '\n';
  return out;
}

std::string GlyphText(std::string_view bytes) {
  static constexpr std::string_view kLineEnd = "\r\n";
  std::string out;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kLineEnd);
    out += GlyphLine(bytes.substr(0, end));
    // A text ending in CR LF leaves the loop by its condition instead, so no blank line is added.
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + kLineEnd.size());
  }
  return out;
}

}  // namespace yg
