#include "runtime/failure.h"

#include <string_view>

namespace yg {

Place PlaceOf(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : file) {
    hash = (hash ^ c) * 16777619u;
  }
  // Fold the 32-bit hash to 16 bits, as FNV recommends for short hashes.
  auto segment = static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
  return Place{segment, static_cast<std::uint16_t>(where.line())};
}

void Raise(std::uint16_t code, const std::source_location& where) {
  throw Failure(code, PlaceOf(where));
}

}  // namespace yg
