// A pause that no signal handler cuts short.
#pragma once

#include <time.h>

namespace yg {

// Sleeps for the whole length, resuming after any signal handler has run (the
// key prompt's pause must not end early because the window was resized).
void SleepWhole(timespec length);

}  // namespace yg
