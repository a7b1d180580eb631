// The usage screen, shown under the start banner for anything but the two functions.
#pragma once

#include "screen/screen.h"

namespace yg {

// Expects the cursor under the banner with its pair (9, 0) still in force.
void ShowUsage(Screen& screen);

}  // namespace yg
