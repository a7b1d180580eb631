// The preview's run of a day: the install run on a scratch board that holds
// only the day's greeting, and what it came to, told in the board's own names.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "kit/board_check.h"
#include "kit/preview_scratch_board.h"
#include "system/sys.h"

namespace yg {

struct ScratchDay {
  // The preview's own faults: why the day could not be run there, or could
  // not be left (each the text after "PROBLEM: ").
  std::vector<std::string> problems;
  bool ran = false;
  // What the run printed (code page 437, CR LF line ends), with the board's
  // directory and logon screen in place of the scratch board's, and a greeting it
  // could not read as the board's own run says so.
  std::string text;
  // The line of the text that says why nothing was copied.
  std::optional<std::string> failure;
  bool copied = false;                // it printed "1 file copied"
  std::optional<std::string> landed;  // then the greeting that the logon screen holds
  std::string screen;                 // and the logon screen's bytes
};

// Runs `day` (as the run takes it) on `scratch`, made in ScratchBase() once the
// boards that killed previews left there are removed, for the board in the
// current directory, whose YULCFG.DAT `config` holds (read). `dayLabel` names the
// day in the problems. The current directory is the board's again after it.
ScratchDay RunOnScratch(Sys& sys, const BoardConfig& config, const std::tm& day,
                        const std::string& dayLabel, ScratchBoard& scratch);

}  // namespace yg
