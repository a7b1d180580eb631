// The value that an entry line holds: one item, bare or in double quotes.
#pragma once

#include <optional>
#include <string_view>

namespace yg {

// The item's bytes (a view into line), or none when the line holds more than
// one item and is to be typed again.
std::optional<std::string_view> ScanItem(std::string_view line);

}  // namespace yg
