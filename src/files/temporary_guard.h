// Keeps a named temporary file from outliving its process: while one is armed,
// the end signals (system/end_signals) remove it first, before the terminal is
// given back and the signal takes its course. A signal the process ignores
// stays ignored.
//
// The state is static because a signal handler can reach nothing else; one
// temporary is armed at a time, and Disarm resets it.
#pragma once

#include "system/end_signals.h"

namespace yg {

// Call with the end signals held (EndSignalsHeld), so that a file and the
// guard's record of it come and go together: the guard removes `name` in
// `directory` (a file descriptor that stays open while armed, or AT_FDCWD). A name too
// long for the guard is not armed and false is returned.
bool ArmTemporaryGuard(int directory, const char* name);
// Call with the end signals held; once no step is left, the dispositions found
// before come back.
void DisarmTemporaryGuard();

}  // namespace yg
