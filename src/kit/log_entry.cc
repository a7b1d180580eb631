/*
 * Turns a day's result into text, adds it to the log and decides what standard output hears of it.
 * RecordEntry builds the text once and uses it for the log or, when that cannot be written, for
 * the waiting file. The printed version is put together separately, without the run's text.
 */
#include "kit/log_entry.h"

#include "kit/calendar.h"
#include "kit/day_verdict.h"
#include "kit/glyph_text.h"
#include "kit/kit_output.h"
#include "kit/log_file.h"

namespace yg {

std::string DateStamp(const std::tm& when) {
  return IsoDate(when) + " " + IsoTime(when) + " " + IsoZone(when) + " ";
}

std::string EntryText(const std::tm& when, const LogEntry& entry) {
  std::string text = GlyphLine(DateStamp(when) + entry.head);
  for (const std::string& line : entry.lines) text += GlyphLine(line);
  if (entry.failed) text += GlyphText(entry.runText);
  return text;
}

namespace {

// Why the log lacks the day's lines, and where they wait.
std::string NotWritten(Sys& sys, const std::string& log, const std::string& why,
                       const std::string& text) {
  std::string line = FailedLine("the log " + log + " cannot be written: " + why);
  if (auto waiting = KeepForLater(sys, text)) {
    line += "; the day's lines wait in " + *waiting + " and go into it with the next run's";
  }
  return GlyphLine(line);
}

}  // namespace

int RecordEntry(Sys& sys, const std::string& log, const std::tm& when, const LogEntry& entry,
                const std::optional<std::string>& unlocked) {
  // Asked before AddToLog, which may replace the log by a rename: standard output would then still
  // be the old file, and the comparison would fail.
  const bool printedToLog = StandardOutputIsLog(sys, log);
  const std::string text = EntryText(when, entry);
  std::optional<std::string> why = unlocked;
  if (!why) {
    if (auto fault = AddToLog(sys, log, text)) why = HostFaultText(*fault);
  }
  // A good day that was logged prints nothing and gives 0. A failed day whose output goes to the
  // log also prints nothing, so its lines are not there twice, but gives 1.
  if (!why && (printedToLog || !entry.failed)) return entry.failed ? 1 : 0;
  // Cron mails what comes here: the day's own lines, then why the log lacks them.
  std::string told = GlyphLine(DateStamp(when) + entry.head);
  for (const std::string& line : entry.lines) told += GlyphLine(line);
  // The waiting file gets the whole entry, including a failed run's text that the mail lacks.
  if (why) told += NotWritten(sys, log, *why, text);
  Print(sys, told);
  return 1;
}

}  // namespace yg
