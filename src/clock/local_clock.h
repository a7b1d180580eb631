// The local time now, read from the system clock.
#pragma once

#include <ctime>

namespace yg {

// Broken down, so that no time_t crosses this boundary: the reading is built
// with the C library's original time interface (local_clock.cc says why).
std::tm LocalNow();

}  // namespace yg
