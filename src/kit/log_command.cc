#include "kit/log_command.h"

#include <string>

#include "clock/date.h"
#include "clock/local_clock.h"
#include "command/builtin_copy.h"
#include "files/run_rights.h"
#include "kit/board_check.h"
#include "kit/day_run.h"
#include "kit/greetings.h"
#include "kit/kit_day.h"
#include "kit/kit_start.h"
#include "kit/log_entry.h"
#include "kit/log_file.h"
#include "kit/run_summary.h"
#include "kit/season.h"
#include "kit/shown_text.h"

namespace yg {
namespace {

constexpr std::string_view kUsage = "yulegram-log [--every-year] [--log FILE]";

struct LogOptions {
  bool everyYear = false;
  std::string log{kDefaultLog};
};

bool ParseOptions(std::span<const char* const> args, LogOptions* options) {
  for (std::size_t at = 0; at < args.size();) {
    if (TakeLogOption(args, &at, &options->log)) continue;
    if (std::string_view(args[at]) != "--every-year" || options->everyYear) return false;
    options->everyYear = true;
    ++at;
  }
  return true;
}

std::string Head(const KitDay& day, const std::string& board) {
  std::string head = "yulegram ansi in " + board;
  if (day.everyYear) head += " (run as " + IsoDate(day.runAs) + " " + IsoTime(day.runAs) + ")";
  return head + ": ";
}

// The day's run and what it came to; on a day of the schedule, the everyday
// screen kept first when nothing keeps it yet.
RunSummary RunTheDay(Sys& sys, const KitDay& day, const BoardCheck& check, const std::string& board,
                     bool rootGaveUpRights, DayRun* run) {
  RunFacts facts;
  facts.day = IsoDate(day.runAs);
  facts.scheduled = IsScheduled(day.runAs);
  facts.logon = check.config.logon;
  facts.problems = static_cast<int>(check.problems.size());
  if (facts.scheduled && check.config.read) {
    const SeasonStep kept = KeepBeforeFirstCopy(sys, check.config, board, &facts.kept);
    if (kept.failed)
      return RunSummary{true, "FAILED: the everyday screen cannot be kept: " + kept.words};
  }
  if (auto why = RunInstallOnDay(sys, DateTextOf(day.runAs), nullptr, rootGaveUpRights, run)) {
    return RunSummary{true, "FAILED: " + *why};
  }
  facts.text = run->text;
  facts.report = run->outcome.report;
  if (check.config.read && PrintedLine(run->text, kOneFileCopied)) {
    facts.landed = GreetingHeldBy(sys, check.config.folder, check.config.logon);
  }
  return SummarizeRun(facts);
}

}  // namespace

int RunLogCommand(std::span<const char* const> args) {
  Sys& sys = RealSys();
  StartKitCommand(sys);
  LogOptions options;
  if (!ParseOptions(args, &options)) return Usage(sys, kUsage);
  const KitDay day = DayOf(LocalNow(), options.everyYear);
  const std::string board = CurrentFolder();
  LogEntry entry;
  entry.head = Head(day, board);
  // Root's run takes the board user's rights before it touches a file.
  bool rootGaveUpRights = false;
  if (auto refusal = TakeBoardUsersRights(sys, &rootGaveUpRights)) {
    Print(sys, ShownLine(DateStamp(day.today) + entry.head + "FAILED: " + *refusal));
    return 1;
  }
  const BoardCheck check = CheckBoard(sys, board, RunnerName(sys));
  DayRun run;
  const RunSummary summary = RunTheDay(sys, day, check, board, rootGaveUpRights, &run);
  entry.head += summary.line;
  for (const std::string& problem : check.problems) entry.lines.push_back("PROBLEM: " + problem);
  entry.runText = run.text;
  entry.failed = summary.failed;
  return RecordEntry(sys, options.log, day.today, entry);
}

}  // namespace yg
