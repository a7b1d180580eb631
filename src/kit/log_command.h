// yulegram-log [--every-year] [--log FILE]: the daily run in the current
// directory, the board's, with the configuration checked and a log kept (the
// board's yulegram.log unless named). With --every-year the run takes the same
// month, day and time of day of 1992 for today, so that the season comes
// every year. 0 on a good day, 1 on a failed one, 2 on a wrong call.
#pragma once

#include <span>

namespace yg {

int RunLogCommand(std::span<const char* const> args);

}  // namespace yg
