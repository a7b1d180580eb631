// Gives the terminal back when the run is ended from outside (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) or crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL): the
// handler writes bytes prepared in advance, puts the saved termios back and
// ends the process as the signal would have. It also notes SIGWINCH.
//
// The state is static because a signal handler can reach nothing else; it
// belongs to the one terminal taken over, and RemoveSignalRestore resets it.
#pragma once

#include <termios.h>

#include <string_view>

namespace yg {

// Installs the handlers (a signal the process ignores stays ignored). The bytes
// start empty.
void InstallSignalRestore(int fd, const termios& saved);
// The bytes the handler writes from now on; longer ones are cut at 512 bytes.
void SetSignalRestoreBytes(std::string_view bytes);
// Previous dispositions back and the state cleared.
void RemoveSignalRestore();
// True once after each SIGWINCH since the last call.
bool TakeWindowResized();

}  // namespace yg
