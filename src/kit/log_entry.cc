#include "kit/log_entry.h"

#include "kit/kit_day.h"
#include "kit/kit_start.h"
#include "kit/log_file.h"
#include "kit/shown_text.h"

namespace yg {

std::string DateStamp(const std::tm& when) {
  return IsoDate(when) + " " + IsoTime(when) + " " + IsoZone(when) + " ";
}

std::string EntryText(const std::tm& when, const LogEntry& entry) {
  std::string text = ShownLine(DateStamp(when) + entry.head);
  for (const std::string& line : entry.lines) text += ShownLine(line);
  if (entry.failed) text += ShownText(entry.runText);
  return text;
}

int RecordEntry(Sys& sys, const std::string& log, const std::tm& when, const LogEntry& entry) {
  const bool printedToLog = StandardOutputIsLog(sys, log);
  const auto fault = AddToLog(sys, log, EntryText(when, entry));
  if (!fault && (printedToLog || !entry.failed)) return entry.failed ? 1 : 0;
  // Cron mails what comes here: the day's own lines, then why the log lacks them.
  std::string told = ShownLine(DateStamp(when) + entry.head);
  for (const std::string& line : entry.lines) told += ShownLine(line);
  if (fault)
    told += ShownLine("FAILED: the log " + log + " cannot be written: " + HostFaultText(*fault));
  Print(sys, told);
  return 1;
}

}  // namespace yg
