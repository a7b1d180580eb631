// On 32-bit systems the program is built with 64-bit time, whose calls
// (__time64 and the like) Debian 12's libfaketime does not set; it sets only the
// original ones, and the season comes every year through that library. So this
// file, and only this one, reads the clock through them. The date is compared
// with 1992's alone, which both hold: past 2038 the 32-bit reading fails, and
// its -1 (31 December 1969) is as far outside the schedule as the true date.
#undef _TIME_BITS

#include "clock/local_clock.h"

namespace yg {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace yg
