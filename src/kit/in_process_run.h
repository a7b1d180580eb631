// The install run of `yulegram ansi`, run within this process as the program
// runs it from cron, on a day given: no terminal, standard input /dev/null,
// and standard output and error kept in a scratch file for the run's
// duration, so that the built-in copy's report and a COMSPEC interpreter's
// output are the run's text too.
#pragma once

#include <optional>
#include <string>

#include "app/program.h"
#include "system/sys.h"

namespace yg {

struct DayRun {
  RunOutcome outcome;
  std::string text;  // what the run printed: code page 437, CR LF line ends
};

// The most of a run's text that is kept; the rest is left out.
inline constexpr std::size_t kMaxRunText = 256 * 1024;

// `dateText` is the day as the run's date ("12-22-1992"); `environment` the
// one its commands get (the process's own when null); `rights` those this
// process took for the current directory, which the run keeps (none: the run
// takes them itself). Nothing when it ran; otherwise why it could not.
std::optional<std::string> RunInstallOnDay(Sys& sys, const std::string& dateText,
                                           char* const* environment,
                                           const std::optional<RunRights>& rights, DayRun* run);

}  // namespace yg
