// The season's state: the daily run leaves the last greeting on the logon
// screen, so the everyday screen is kept (LOGON.everyday) at the season's
// first copy, or by `yulegram-season save` before it, and put back by the
// first run after 25 December that finds a greeting of the board's on the
// logon screen; the kept copy goes once it is back. It is kept beside the
// logon screen's target (symbolic links followed), or in the board's directory where
// that directory takes no new file from the board's user; a copy in either
// place is found. Nothing is lost: a keep refuses a logon screen that holds a
// greeting, a put-back replaces only one that does. The callers hold the
// board's lock (kit/board_lock.h) around each step.
#pragma once

#include <optional>
#include <string>

#include "kit/board_check.h"
#include "kit/day_verdict.h"
#include "system/sys.h"

namespace yg {

// What a step did, or why not.
using SeasonStep = DayVerdict;

// Where the everyday screen is kept, or is to be.
struct KeptCopy {
  std::string name;      // as the commands open it, from the board's directory
  std::string fromRoot;  // from the root directory, for the lines
  std::string base;      // its last name
  bool exists = false;
};

// Where the logon screen is, and its kept copy; a failed step when the logon
// screen is no file to keep or put back. `board` is the board directory's name.
std::optional<SeasonStep> FindKeptCopy(Sys& sys, const BoardConfig& config,
                                       const std::string& board, KeptCopy* kept);

SeasonStep SaveEveryday(Sys& sys, const BoardConfig& config, const std::string& board);
SeasonStep RestoreEveryday(Sys& sys, const BoardConfig& config, const std::string& board);

// Before a copy of the season: the everyday screen kept when nothing is kept
// yet and the logon screen holds no greeting. `kept` gets where it went
// ("" when nothing was to be done); a failure says why it could not be kept.
SeasonStep KeepBeforeFirstCopy(Sys& sys, const BoardConfig& config, const std::string& board,
                               std::string* kept);

// On a day outside the season: the everyday screen put back where the logon
// screen holds a greeting. Its line is "" when there was nothing to do.
struct PutBack {
  bool due = false;  // the logon screen holds a greeting
  SeasonStep step;
};
PutBack PutBackAfterSeason(Sys& sys, const BoardConfig& config, const std::string& board);

}  // namespace yg
