// The three-row title block at the top of every screen.
#pragma once

#include <string_view>

#include "screen/screen.h"

namespace yg {

inline constexpr std::string_view kInstallTitle = "ANSI Christmas Screens ";
inline constexpr std::string_view kSetupTitle = " Setup ";

// Expects the cursor at row 1, column 1; leaves it at row 4, column 1 with the
// pair (9, 0) in force.
void Banner(Screen& screen, std::string_view title);

}  // namespace yg
