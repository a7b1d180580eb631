// The log the kit's commands keep in the board's directory: lines added at its
// end through the safe writer, the old bytes and the new ones in place of the
// old file in one rename (or written in place where the directory refuses), so
// that the log keeps its owner, group and mode, a pipe is refused before it
// is opened and a symbolic link is followed only as the walk allows.
//
// Two commands at once take turns on the board's lock (kit/board_lock.h),
// which the caller holds; a log in another directory is also locked there. A
// day's lines that could not be added (the lock not had, a full disk) wait
// in the board's directory as a file of their own (.yulegram-pending- and 16
// hexadecimal digits) and go into the log, in their order, before the lines
// of the next command that adds any.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

inline constexpr std::string_view kDefaultLog = "yulegram.log";

// Adds `lines` to the log, after those that waited; the caller holds the
// board's lock.
std::optional<HostFault> AddToLog(Sys& sys, std::string_view name, std::string_view lines);

// Keeps `lines` for the next command to add: the waiting file's name, or
// nothing when it could not be made.
std::optional<std::string> KeepForLater(Sys& sys, std::string_view lines);

// Whether standard output is the log itself (a crontab line that appends to
// it): then what the command prints is in the log already.
bool StandardOutputIsLog(Sys& sys, std::string_view name);

}  // namespace yg
