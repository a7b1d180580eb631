// The season's end: the daily run leaves the last greeting on the logon
// screen for good, so the everyday screen is kept beside the logon screen's
// target (LOGON.everyday) before the season and put back after it. Nothing is
// lost: a save refuses a logon screen that holds a greeting, a restore
// replaces only one that does. Both read and write through the program's
// file layer.
#pragma once

#include <string>

#include "kit/board_check.h"
#include "system/sys.h"

namespace yg {

struct SeasonStep {
  bool failed = false;
  std::string words;  // what it did, or after "FAILED: " why not
};

// `board` is the current folder's name, for the kept copy's name.
SeasonStep SaveEveryday(Sys& sys, const BoardConfig& config, const std::string& board);
SeasonStep RestoreEveryday(Sys& sys, const BoardConfig& config, const std::string& board);

// Before the first copy of a season: the everyday screen kept when nothing is
// kept yet and the logon screen holds no greeting. `kept` gets where it went
// ("" when nothing was to be done); a failure says why it could not be kept.
SeasonStep KeepBeforeFirstCopy(Sys& sys, const BoardConfig& config, const std::string& board,
                               std::string* kept);

}  // namespace yg
