#include "kit/greeting_filter.h"

#include <cstdint>

#include "screen/escape_sequences.h"
#include "text/cp437.h"

namespace yg {
namespace {

constexpr char kEsc = '\x1b';

bool IsParameter(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// The finals of the control sequences kept: SGR and the cursor moves.
bool IsKeptFinal(char c) {
  return c == 'm' || c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'H' || c == 'f';
}

// Past the escape sequence that starts at `at` (an ESC): where it ends, and
// whether it is one to keep.
std::size_t SkipSequence(std::string_view in, std::size_t at, bool* kept) {
  *kept = false;
  std::size_t i = at + 1;
  if (i >= in.size()) return i;
  const char kind = in[i++];
  if (kind == '[') {
    const std::size_t params = i;
    while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 &&
           static_cast<unsigned char>(in[i]) < 0x40) {
      ++i;
    }
    if (i >= in.size()) return i;
    bool plain = true;
    for (std::size_t p = params; p < i; ++p) plain = plain && IsParameter(in[p]);
    *kept = plain && IsKeptFinal(in[i]);
    return i + 1;
  }
  // OSC, DCS, SOS, PM and APC run to ST (ESC \) or, for OSC, BEL.
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    while (i < in.size()) {
      if (in[i] == '\a') return i + 1;
      if (in[i] == kEsc && i + 1 < in.size() && in[i + 1] == '\\') return i + 2;
      ++i;
    }
    return i;
  }
  return i;
}

}  // namespace

std::string GreetingForTerminal(std::string_view cp437Bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < cp437Bytes.size()) {
    const char c = cp437Bytes[i];
    if (c == kEsc) {
      bool kept = false;
      const std::size_t end = SkipSequence(cp437Bytes, i, &kept);
      if (kept) out.append(cp437Bytes.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '\r' && i + 1 < cp437Bytes.size() && cp437Bytes[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      out += c;
    } else {
      out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
    }
    ++i;
  }
  out += esc::kSgrReset;
  return out;
}

}  // namespace yg
