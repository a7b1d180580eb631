// The log the kit's commands keep in the board's folder: lines added at its
// end through the safe writer, the old bytes and the new ones in place of the
// old file in one rename (or written in place where the folder refuses), so
// that the log keeps its owner, group and mode, a pipe is refused before it
// is opened and a link is followed only as the walk allows. Two commands at
// once take turns on a lock of the log's folder.
#pragma once

#include <optional>
#include <string_view>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

inline constexpr std::string_view kDefaultLog = "yulegram.log";

std::optional<HostFault> AddToLog(Sys& sys, std::string_view name, std::string_view lines);

// Whether standard output is the log itself (a crontab line that appends to
// it): then what the command prints is in the log already.
bool StandardOutputIsLog(Sys& sys, std::string_view name);

}  // namespace yg
