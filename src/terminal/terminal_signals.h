// Gives the terminal back when a signal ends the run (the end signals of
// system/end_signals, from outside or a crash): its step writes bytes prepared in
// advance and puts the saved termios back; the temporary file has gone before
// it, and the end by the signal comes after. It also notes SIGWINCH.
//
// The state is static because a signal handler can reach nothing else; it
// belongs to the one terminal taken over, and RemoveSignalRestore resets it.
#pragma once

#include <termios.h>

#include <string_view>

namespace yg {

// Sets the terminal's end step (a signal the process ignores stays ignored).
// The bytes start empty.
void InstallSignalRestore(int fd, const termios& saved);
// The bytes the step writes from now on; longer ones are cut at 512 bytes.
void SetSignalRestoreBytes(std::string_view bytes);
// The step cleared, SIGWINCH's disposition back and the state cleared.
void RemoveSignalRestore();
// True once after each SIGWINCH since the last call.
bool TakeWindowResized();

}  // namespace yg
