// The program's fixed texts, each under a 16-bit message id.
#pragma once

#include <cstdint>
#include <string_view>

namespace yg {

// The texts of error number n stand under kErrorTextBase + n.
inline constexpr std::uint16_t kErrorTextBase = 0x1000;
constexpr std::uint16_t ErrorTextId(std::uint16_t errorNumber) {
  return static_cast<std::uint16_t>(kErrorTextBase + errorNumber);
}

inline constexpr std::uint16_t kRedoFromStart = 0x8000;
inline constexpr std::uint16_t kHitAnyKey = 0x8007;
inline constexpr std::uint16_t kInText = 0x8008;
inline constexpr std::uint16_t kModuleText = 0x800B;
inline constexpr std::uint16_t kAtAddressText = 0x800C;
inline constexpr std::uint16_t kUnprintableError = ErrorTextId(0xFF);

// An id whose high byte is 0 is an error number, looked up under its ErrorTextId;
// an id without an entry gets the text of "Unprintable error".
std::string_view MessageText(std::uint16_t id);

}  // namespace yg
