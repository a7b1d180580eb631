/*
 * Carries out one daily call, from the arguments to the exit status. RunLogCommand settles the
 * options, the day and the rights, then either shows the status or hands over to RunDay. RunDay
 * takes the board's lock, checks the configuration, lets RunTheDay do the work and records the
 * result as one LogEntry. RunTheDay gathers what it learns in a RunFacts, which SummarizeRun turns
 * into the line and the verdict. The order matters: rights before files, the lock before the
 * check, and the everyday screen kept before a greeting can cover it.
 */
#include "kit/log_command.h"

#include <string>

#include "board/copy_words.h"
#include "clock/date.h"
#include "clock/local_clock.h"
#include "files/run_rights.h"
#include "kit/board_check.h"
#include "kit/board_folder.h"
#include "kit/board_lock.h"
#include "kit/calendar.h"
#include "kit/command_line.h"
#include "kit/day_verdict.h"
#include "kit/everyday_screen.h"
#include "kit/glyph_text.h"
#include "kit/greetings.h"
#include "kit/in_process_run.h"
#include "kit/kit_output.h"
#include "kit/kit_start.h"
#include "kit/log_entry.h"
#include "kit/log_file.h"
#include "kit/log_status.h"
#include "kit/run_summary.h"

namespace yg {
namespace {

constexpr CommandHelp kHelp = {
    "yulegram-log", "yulegram-log [--every-year] [--log FILE] [--status]",
    "Runs the day's install run of yulegram ansi in the current directory, the board's, and\n"
    "keeps its log: on the season's first copy it keeps the everyday logon screen, and on the\n"
    "first day after the season it puts it back. Cron mails what it prints: nothing on a good\n"
    "day.\n"
    "\n"
    "  --every-year  run as the same month, day and time of day of 1992, the year of the\n"
    "                program's schedule, so that the season comes every year\n"
    "  --log FILE    the log to keep (yulegram.log in the board's directory by default)\n"
    "  --status      say where the board stands today, writing nothing\n"
    "  --help        show this help;  --version  show the version\n"
    "\n"
    "Exit status: 0 a good day (--status: the board is as the season says it should be\n"
    "today), 1 a failed day (--status: it is not), 2 a wrong call.\n"};

struct LogOptions {
  bool everyYear = false;
  bool status = false;
  std::string log{kDefaultLog};
};

// TakeLogOption sees each argument first and moves the position itself; what it leaves is matched
// against the two flags.
bool ParseOptions(std::span<const char* const> args, LogOptions* options) {
  for (std::size_t at = 0; at < args.size();) {
    if (TakeLogOption(args, &at, &options->log)) continue;
    const std::string_view arg = args[at++];
    bool* flag = arg == "--every-year" ? &options->everyYear
                 : arg == "--status"   ? &options->status
                                       : nullptr;
    // An unknown word and a repeated flag are both wrong calls: the second word of "--status
    // --status" finds its flag set, and the caller answers with the usage line and 2.
    if (flag == nullptr || *flag) return false;
    *flag = true;
  }
  return true;
}

// Gives, for example, "yulegram ansi in /bbs (run as 1992-12-22 20:00:00): ", ready for a verdict
// after the colon. The board's name goes in as it is; GlyphLine makes it printable later.
std::string Head(const KitDay& day, const std::string& board) {
  std::string head = "yulegram ansi in " + board;
  if (day.everyYear) head += " (run as " + IsoDate(day.runAs) + " " + IsoTime(day.runAs) + ")";
  return head + ": ";
}

// The season's step before the day's run: on a day of the schedule the
// everyday screen kept when nothing keeps it yet; on any other, put back
// where the logon screen still holds a greeting. A failure says why.
std::optional<DayVerdict> SeasonBeforeRun(Sys& sys, const BoardCheck& check,
                                          const std::string& board, RunFacts* facts) {
  // With no configuration read, the step is passed over and not failed: the install run still
  // follows.
  if (!check.config.read) return std::nullopt;
  if (facts->scheduled) {
    // This has to come before the run, which may copy a greeting over the logon screen. A failure
    // ends the day here, so that the screen is not overwritten while no copy of it is kept.
    const SeasonStep kept = KeepBeforeFirstCopy(sys, check.config, board, &facts->kept);
    if (kept.failed) return kept.FailedIn("the everyday screen cannot be kept");
    return std::nullopt;
  }
  const PutBack put = PutBackAfterSeason(sys, check.config, board);
  if (put.step.failed) return put.step;
  // What was put back is told in the day's summary; the install run still takes place afterwards.
  facts->putBack = put.step.line;
  return std::nullopt;
}

// The day's run and what it came to.
RunSummary RunTheDay(Sys& sys, const KitDay& day, const BoardCheck& check, const std::string& board,
                     const RunRights& rights, DayRun* run) {
  RunFacts facts;
  facts.day = IsoDate(day.runAs);
  // The schedule is asked about runAs, not the calendar's today: with --every-year, 22 December
  // 2026 counts as 22 December 1992.
  facts.scheduled = IsScheduled(day.runAs);
  facts.logon = check.config.logon;
  facts.problems = static_cast<int>(check.problems.size());
  // Nearness to the season is handed to the summary with the number of problems. RunDay logs the
  // problems themselves whatever the date.
  facts.problemsFail = IsSeasonNear(day.runAs);
  // A failed season step returns before the install run, so run stays empty and the entry has no
  // run text.
  if (auto failed = SeasonBeforeRun(sys, check, board, &facts)) return *failed;
  if (auto why = RunInstallOnDay(sys, DateTextOf(day.runAs), nullptr, rights, run)) {
    return RunSummary::Failed(*why);
  }
  facts.text = run->text;
  facts.report = run->outcome.report;
  // The logon screen is looked at only after a run that printed the line of a copied file, so
  // landed tells what that run left there.
  if (check.config.read && PrintedLine(run->text, kOneFileCopied)) {
    facts.landed = GreetingHeldBy(sys, check.config.greetingDir, check.config.logon);
  }
  return SummarizeRun(facts);
}

// The day in a board the command may write, under the board's lock.
int RunDay(Sys& sys, const KitDay& day, const std::string& board, const LogOptions& options,
           const RunRights& rights) {
  LogEntry entry;
  entry.head = Head(day, board);
  // Declared at the function's level so that it lasts through RecordEntry: AddToLog counts on its
  // caller to hold the board's lock.
  Fd lock;
  if (auto busy = TakeBoardLock(sys, ".", LockUse::kCreate, kBoardLockWait, &lock)) {
    entry.head += FailedLine("nothing done: " + *busy);
    entry.failed = true;
    // Passing the reason as the last argument keeps RecordEntry away from the log, which another
    // command may be writing. The entry waits in a file of its own, and the status is 1.
    return RecordEntry(sys, options.log, day.today, entry, *busy);
  }
  const BoardCheck check = CheckBoard(sys, board, RunnerName(sys));
  DayRun run;
  const RunSummary summary = RunTheDay(sys, day, check, board, rights, &run);
  entry.head += summary.line;
  for (const std::string& problem : check.problems) entry.lines.push_back("PROBLEM: " + problem);
  // Handed over on good days too; EntryText leaves it out unless the entry failed.
  entry.runText = run.text;
  entry.failed = summary.failed;
  return RecordEntry(sys, options.log, day.today, entry);
}

}  // namespace

int RunLogCommand(std::span<const char* const> args) {
  Sys& sys = RealSys();
  StartKitCommand(sys);
  if (auto answered = AnswerHelpOrVersion(sys, args, kHelp)) return *answered;
  LogOptions options;
  if (!ParseOptions(args, &options)) return Usage(sys, kHelp.usage);
  const KitDay day = DayOf(LocalNow(), options.everyYear);
  const std::string board = CurrentDirectory();
  // Built early for the refusals below, which come before the log is opened: they go to standard
  // output alone, with the same dated start as a log entry.
  const std::string dated = DateStamp(day.today) + Head(day, board);
  // Root's run takes the board user's rights before it touches a file.
  if (sys.EffectiveUser() == 0) {
    if (auto link = LinkOnTheWay()) {
      Print(sys, GlyphLine(dated + FailedLine(*link)));
      return 1;
    }
  }
  const RunRights rights = TakeBoardUsersRights(sys);
  if (rights.Refused()) {
    Print(sys, GlyphLine(dated + FailedLine(rights.refusal)));
    return 1;
  }
  // The status branches off before NoBoardHere, and so before the lock file or the log could be
  // made.
  if (options.status) return ShowBoardStatus(sys, day, board, options.log);
  if (auto why = NoBoardHere(sys, board)) {
    Print(sys, GlyphLine(dated + FailedLine(*why)));
    return 1;
  }
  return RunDay(sys, day, board, options, rights);
}

}  // namespace yg
