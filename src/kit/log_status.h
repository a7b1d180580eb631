// yulegram-log --status: where the board stands today, read and never
// written: what the logon screen holds, whether that is what the season
// says it should hold today, the kept everyday screen, the configuration's
// problems and the log's last day. No lock is waited for longer than a
// second.
#pragma once

#include <string>

#include "kit/calendar.h"
#include "system/sys.h"

namespace yg {

// Prints the board's state; 0 when it is as the season says, 1 otherwise.
int ShowBoardStatus(Sys& sys, const KitDay& day, const std::string& board, const std::string& log);

}  // namespace yg
