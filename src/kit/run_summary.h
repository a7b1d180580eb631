// What a day's install run came to, from what it printed: the one line that
// the log's dated line ends with, and whether the day failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/day_verdict.h"

namespace yg {

struct RunFacts {
  std::string_view text;              // what the run printed (code page 437, CR LF)
  std::optional<std::string> report;  // the first failure report it wrote
  std::string day;                    // the day it took for today, YYYY-MM-DD
  bool scheduled = false;             // that day is one of the schedule's
  // After "1 file copied": which greeting the logon screen holds ("greet3.ans"),
  // or nothing when it holds none of them.
  std::optional<std::string> landed;
  std::string logon;    // the logon screen, as configured
  int problems = 0;     // faults of the configuration
  std::string kept;     // where the everyday screen was kept first, if it was
  std::string putBack;  // what the season's end did, if it did anything
  // A fault of the configuration fails the day only when the operator must
  // act soon: before and in the season, or when the season's end failed.
  bool problemsFail = true;
};

using RunSummary = DayVerdict;

RunSummary SummarizeRun(const RunFacts& facts);

// The first line of a run's text that says why nothing was copied: its
// failure report, or the copy's refusal; the report when no line is it.
std::optional<std::string> RunFailure(std::string_view text,
                                      const std::optional<std::string>& report);

// Whether the run printed a line with exactly these bytes, ended by CR LF (or
// the end of the text), after a line end of its own or a command's LF.
bool PrintedLine(std::string_view text, std::string_view line);

}  // namespace yg
