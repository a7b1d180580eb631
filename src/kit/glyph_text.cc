#include "kit/glyph_text.h"

#include "text/glyph_form.h"

namespace yg {

std::string ShownLine(std::string_view bytes) {
  std::string out = GlyphsOf(bytes, GlyphForm::kUtf8);
  out += '\n';
  return out;
}

std::string ShownText(std::string_view bytes) {
  static constexpr std::string_view kLineEnd = "\r\n";
  std::string out;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find(kLineEnd);
    out += ShownLine(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + kLineEnd.size());
  }
  return out;
}

}  // namespace yg
