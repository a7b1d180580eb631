// The command tail: the program's arguments as one text, normalised for the
// comparison with the two function words.
#pragma once

#include <span>
#include <string_view>

#include "text/text.h"

namespace yg {

// The arguments are joined by single blanks, as a system that hands over one
// tail would have it, and the tail stops at the first CR. Then leading blanks
// (0x20 only) go and a to z become A to Z; nothing else changes.
TempText CommandTail(TextStore& store, std::span<const char* const> args,
                     const std::source_location& where = std::source_location::current());

}  // namespace yg
