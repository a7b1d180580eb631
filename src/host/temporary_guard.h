// Keeps a named temporary file from outliving its process: while one is armed,
// the signals that end a run from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT)
// remove it first and then take the course they had before (the terminal's
// restore, or the default end). A signal the process ignores stays ignored.
//
// The state is static because a signal handler can reach nothing else; one
// temporary is armed at a time, and Disarm resets it.
#pragma once

#include <signal.h>

namespace yg {

// Holds the end signals back for its life, so that a file and the guard's
// record of it come and go together.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
  ~EndSignalsHeld();

 private:
  sigset_t saved_;
};

// Call with the end signals held: the guard removes `name` in `folder` (a
// handle that stays open while armed, or AT_FDCWD). A name too long for the
// guard is not armed and false is returned.
bool ArmTemporaryGuard(int folder, const char* name);
// Call with the end signals held; the handlers found before arming come back.
void DisarmTemporaryGuard();

}  // namespace yg
