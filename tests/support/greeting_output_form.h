// The form of what the preview makes of a greeting for a terminal
// (kit/greeting_filter), before Print puts it in the locale's set: valid UTF-8 with no C1 control
// (U+0080-U+009F), no control but CR, LF and the ESC that starts a kept sequence in its normal
// form, and the colours reset at the end. The unit tests and the fuzz target
// hold every output to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace yg::testing {

namespace greeting_form {

inline std::string FaultAt(std::size_t at, std::string_view what) {
  return std::string(what) + " at byte " + std::to_string(at);
}

// How many parameters a kept final takes at most.
inline int MostParameters(char final) {
  switch (final) {
    case 'm':
      return 16;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
      return 1;
    case 'H':
    case 'f':
      return 2;
    case 's':
    case 'u':
      return 0;
    default:
      return -1;
  }
}

// The length of the kept sequence that starts at `at` (CSI, parameters as
// decimal numbers without leading zeros, SGR's at most 255 and the others at
// most 9999, a kept final), or 0 when there is none.
inline std::size_t KeptSequenceLength(std::string_view out, std::size_t at) {
  if (out.substr(at, 2) != "\x1b[") return 0;
  std::size_t i = at + 2;
  int parameters = 0;
  int largest = 0;
  int value = -1;  // -1: no digit yet in this parameter
  bool leadingZero = false;
  for (; i < out.size(); ++i) {
    const char c = out[i];
    if (c >= '0' && c <= '9') {
      if (leadingZero) return 0;
      leadingZero = value == -1 && c == '0';
      value = (value == -1 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) return 0;
      if (value > largest) largest = value;
      if (parameters == 0) parameters = 1;
    } else if (c == ';') {
      parameters = (parameters == 0 ? 1 : parameters) + 1;
      value = -1;
      leadingZero = false;
    } else {
      break;
    }
  }
  if (i == out.size()) return 0;
  const int most = MostParameters(out[i]);
  if (most < 0 || parameters > most) return 0;
  if (out[i] == 'm' && largest > 255) return 0;
  return i + 1 - at;
}

// The length of the UTF-8 character at `at` when it is valid and no C1
// control, or 0.
inline std::size_t CharacterLength(std::string_view out, std::size_t at) {
  const auto lead = static_cast<unsigned char>(out[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > out.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(out[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp <= 0x9F) return 0;  // a C1 control
  return length;
}

}  // namespace greeting_form

// "" when `out` has the form above; otherwise what breaks it, and where.
inline std::string GreetingOutputFault(std::string_view out) {
  using namespace greeting_form;
  std::size_t at = 0;
  while (at < out.size()) {
    const auto byte = static_cast<unsigned char>(out[at]);
    std::size_t length = 1;
    if (byte == 0x1B) {
      length = KeptSequenceLength(out, at);
      if (length == 0) return FaultAt(at, "an ESC that starts no kept sequence");
    } else if (byte >= 0x80) {
      length = CharacterLength(out, at);
      if (length == 0) return FaultAt(at, "no UTF-8 character, or a C1 control");
    } else if ((byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7F) {
      return FaultAt(at, "a control");
    }
    at += length;
  }
  if (!out.ends_with("\x1b[0m")) return "no colour reset at the end";
  return "";
}

}  // namespace yg::testing
