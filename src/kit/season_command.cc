/*
 * Runs one save or restore of the everyday screen from the command line. It reads the arguments,
 * picks the mode from the date if none was given, checks the user's rights and the board folder,
 * takes the board lock, and only then does the step and records it. A refusal before the lock is
 * printed and returns 1 without a log entry; from the lock on, each outcome goes through
 * RecordEntry.
 */
#include "kit/season_command.h"

#include <string>
#include <vector>

#include "clock/local_clock.h"
#include "files/run_rights.h"
#include "kit/board_check.h"
#include "kit/board_folder.h"
#include "kit/board_lock.h"
#include "kit/command_line.h"
#include "kit/day_verdict.h"
#include "kit/everyday_screen.h"
#include "kit/glyph_text.h"
#include "kit/kit_output.h"
#include "kit/kit_start.h"
#include "kit/log_entry.h"
#include "kit/log_file.h"

namespace yg {
namespace {

constexpr CommandHelp kHelp = {
    "yulegram-season", "yulegram-season [--log FILE] [save|restore]",
    "Keeps the board's everyday logon screen (save) or puts it back (restore), in the current\n"
    "directory, the board's. The daily run of yulegram-log does both by itself; this command is\n"
    "for boards that run it from their own timer, and for doing either by hand. Without a word\n"
    "it puts the screen back from 26 December to the year's end and keeps it on any other day.\n"
    "\n"
    "  save          keep a copy of the logon screen (LOGON.everyday), unless it holds a greeting\n"
    "  restore       put the kept copy back over a logon screen that holds a greeting\n"
    "  --log FILE    the log to keep (yulegram.log in the board's directory by default)\n"
    "  --help        show this help;  --version  show the version\n"
    "\n"
    "Exit status: 0 done or nothing to do, 1 refused or failed, 2 a wrong call.\n"};
constexpr int kFirstRestoreDay = 1226;  // 26 December, as month * 100 + day

// Called with the board lock held, so the configuration is read under it as well as the screens.
// One that cannot be read ends the step before a screen is touched.
SeasonStep Step(Sys& sys, const std::string& mode, const std::string& board) {
  std::vector<std::string> problems;
  const BoardConfig config = ReadBoardConfig(sys, board, &problems);
  if (!config.read) return SeasonStep::Failed(problems.front());
  return mode == "save" ? SaveEveryday(sys, config, board) : RestoreEveryday(sys, config, board);
}

}  // namespace

int RunSeasonCommand(std::span<const char* const> args) {
  Sys& sys = RealSys();
  StartKitCommand(sys);
  if (auto answered = AnswerHelpOrVersion(sys, args, kHelp)) return *answered;
  std::string log(kDefaultLog);
  std::string mode;
  // The loop has no increment of its own, because TakeLogOption moves `at` past what it takes and
  // a plain word moves it by one.
  for (std::size_t at = 0; at < args.size();) {
    if (TakeLogOption(args, &at, &log)) continue;
    const std::string_view word = args[at++];
    // A second mode word is a wrong call too, even if it repeats the first.
    if (!mode.empty() || (word != "save" && word != "restore")) return Usage(sys, kHelp.usage);
    mode = word;
  }
  // The clock is read once, so the choice of mode, the printed stamp and the log entry agree even
  // when the run crosses midnight.
  const std::tm today = LocalNow();
  // 25 December gives 1225 and saves, 26 December gives 1226 and restores; 1 January gives 101, so
  // it saves again.
  if (mode.empty()) {
    // A timer that catches up on a missed day may run this late: a save in the
    // season refuses a logon screen that already holds a greeting.
    mode = (today.tm_mon + 1) * 100 + today.tm_mday >= kFirstRestoreDay ? "restore" : "save";
  }
  const std::string board = CurrentDirectory();
  LogEntry entry;
  entry.head = "yulegram-season " + mode + " in " + board + ": ";
  const std::string dated = DateStamp(today) + entry.head;
  // Root's run takes the board user's rights before it touches a file.
  if (sys.EffectiveUser() == 0) {
    // Checked while still root, before the rights change below.
    if (auto link = LinkOnTheWay()) {
      Print(sys, GlyphLine(dated + FailedLine(*link)));
      return 1;
    }
  }
  if (const RunRights rights = TakeBoardUsersRights(sys); rights.Refused()) {
    Print(sys, GlyphLine(dated + FailedLine(rights.refusal)));
    return 1;
  }
  if (auto why = NoBoardHere(sys, board)) {
    Print(sys, GlyphLine(dated + FailedLine(*why)));
    return 1;
  }
  // One lock with the daily run: a save and a copy never meet.
  Fd lock;
  // The lock variable belongs to the whole function, not to this test, so it lasts through the
  // step and its log entry.
  if (auto busy = TakeBoardLock(sys, ".", LockUse::kCreate, kBoardLockWait, &lock)) {
    entry.failed = true;
    entry.head += FailedLine("nothing done: " + *busy);
    // A busy board is logged as a failure, and no screen has been read or written by then.
    return RecordEntry(sys, log, today, entry, *busy);
  }
  const SeasonStep step = Step(sys, mode, board);
  entry.failed = step.failed;
  entry.head += step.line;
  return RecordEntry(sys, log, today, entry);
}

}  // namespace yg
