// yulegram-season [--log FILE] [save|restore]: the season's end in the current
// directory, the board's; without a word it restores from 26 December to the
// year's end and saves on every other day. Its dated line goes to the log.
// 0 when done or nothing was to be done, 1 when it refused or failed, 2 on a
// wrong call.
#pragma once

#include <span>

namespace yg {

int RunSeasonCommand(std::span<const char* const> args);

}  // namespace yg
