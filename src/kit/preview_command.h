// yulegram-preview [--every-year] DATE [BOARD]: what the daily run would do
// on a day (YYYY-MM-DD), without touching the board: the configuration
// checked, the same install run on a scratch board, and the greeting that
// would land shown with its colours. With --every-year the day is run as the
// same month and day of 1992. 0 when the configuration is sound and the run
// would succeed, 1 when a check or the run fails, 2 on a wrong call.
#pragma once

#include <span>

namespace yg {

int RunPreviewCommand(std::span<const char* const> args);

}  // namespace yg
