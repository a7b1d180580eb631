// The lock that the kit's commands take on a board for all they do to it:
// keeping the everyday screen, the day's copy, putting it back, and the log.
// It is an flock on a file of the board user's own, mode 0600, in the board's
// directory (kLockFile), which no other user can open: a lock that anybody who
// can read the board could take (on the directory, or on a screen) would let
// them stop the day.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "system/fd.h"
#include "system/sys.h"

namespace yg {

inline constexpr const char* kLockFile = ".yulegram.lock";

// Long enough for another run of the same board, which takes milliseconds,
// to end even on a loaded machine.
inline constexpr std::chrono::milliseconds kBoardLockWait{10000};

enum class LockUse : std::uint8_t {
  kCreate,   // made when missing: a command that writes the board
  kIfThere,  // taken only where it is: a look that writes nothing
};

// Takes the lock in directory `folder` ("." for the current one), waiting at most
// `wait`; `*lock` holds it until it goes. Nothing when it is held, when the
// file system has no locks, or (kIfThere) when there is no lock file;
// otherwise why not, as a line to report: another run held it all the wait,
// or the lock file is not the runner's own regular file.
std::optional<std::string> TakeBoardLock(Sys& sys, const std::string& dir, LockUse use,
                                         std::chrono::milliseconds wait, Fd* lock);

}  // namespace yg
