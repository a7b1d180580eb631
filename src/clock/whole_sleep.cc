/*
 * nanosleep writes the time left into length, so each retry sleeps only the rest.
 */
#include "clock/whole_sleep.h"

#include <cerrno>

namespace yg {

void SleepWhole(timespec length) {
  while (nanosleep(&length, &length) != 0 && errno == EINTR) {
  }
}

}  // namespace yg
