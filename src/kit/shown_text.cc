/*
 * Turns code page 437 bytes into UTF-8 lines that end in LF.
 */
#include "kit/shown_text.h"

#include <cstdint>

#include "text/cp437.h"

namespace yg {

std::string ShownLine(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 1);
  for (const char c : bytes) out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  out += '\n';
  return out;
}

// Only CR LF splits lines; a lone CR or LF is converted like other bytes. "A\r\nB" and
// "A\r\nB\r\n" both give two lines, and empty text gives none.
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
