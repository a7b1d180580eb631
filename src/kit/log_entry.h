// A command's entry in the log: its dated first line and the lines after it,
// written to the log through the safe writer, and what cron's mail (standard
// output) is told: nothing on a good day; the dated line and the PROBLEM lines
// on a failed one; and why, when the log itself cannot be written.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "system/sys.h"

namespace yg {

struct LogEntry {
  std::string head;  // the dated line, without its date (the board's bytes as they are)
  std::vector<std::string> lines;  // the PROBLEM lines, also told on standard output
  std::string runText;             // the run's text (code page 437, CR LF), for the log alone
  bool failed = false;
};

// "YYYY-MM-DD HH:MM:SS +ZZZZ " of a time.
std::string DateStamp(const std::tm& when);

// The entry's text as the log holds it: every line through GlyphLine.
std::string EntryText(const std::tm& when, const LogEntry& entry);

// Adds the entry to log `log` and tells standard output what it must know.
// `unlocked`, when the board's lock could not be had, says why: the entry
// then waits for the next command (kit/log_file.h) and is told. Returns the
// command's status: 0, or 1 for a failed day or a log not written.
int RecordEntry(Sys& sys, const std::string& log, const std::tm& when, const LogEntry& entry,
                const std::optional<std::string>& unlocked = std::nullopt);

}  // namespace yg
