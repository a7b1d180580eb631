#include "kit/season_command.h"

#include <string>
#include <vector>

#include "clock/local_clock.h"
#include "files/run_rights.h"
#include "kit/board_check.h"
#include "kit/kit_start.h"
#include "kit/log_entry.h"
#include "kit/log_file.h"
#include "kit/season.h"
#include "kit/shown_text.h"

namespace yg {
namespace {

constexpr std::string_view kUsage = "yulegram-season [--log FILE] [save|restore]";
constexpr int kFirstRestoreDay = 1226;  // 26 December, as month * 100 + day

SeasonStep Step(Sys& sys, const std::string& mode, const std::string& board) {
  std::vector<std::string> problems;
  const BoardConfig config = ReadBoardConfig(sys, board, &problems);
  if (!config.opened)
    return SeasonStep{true, "no readable YULCFG.DAT here: run it in the board's folder"};
  if (!config.read) return SeasonStep{true, problems.front()};
  return mode == "save" ? SaveEveryday(sys, config, board) : RestoreEveryday(sys, config, board);
}

}  // namespace

int RunSeasonCommand(std::span<const char* const> args) {
  Sys& sys = RealSys();
  StartKitCommand(sys);
  std::string log(kDefaultLog);
  std::string mode;
  for (std::size_t at = 0; at < args.size();) {
    if (TakeLogOption(args, &at, &log)) continue;
    const std::string_view word = args[at++];
    if (!mode.empty() || (word != "save" && word != "restore")) return Usage(sys, kUsage);
    mode = word;
  }
  const std::tm today = LocalNow();
  if (mode.empty()) {
    // A timer that catches up on a missed day may run this late: a save in the
    // season refuses a logon screen that already holds a greeting.
    mode = (today.tm_mon + 1) * 100 + today.tm_mday >= kFirstRestoreDay ? "restore" : "save";
  }
  const std::string board = CurrentFolder();
  LogEntry entry;
  entry.head = "yulegram-season " + mode + " in " + board + ": ";
  // Root's run takes the board user's rights before it touches a file.
  if (auto refusal = TakeBoardUsersRights(sys)) {
    Print(sys, ShownLine(DateStamp(today) + entry.head + "FAILED: " + *refusal));
    return 1;
  }
  const SeasonStep step = Step(sys, mode, board);
  entry.failed = step.failed;
  entry.head += (step.failed ? "FAILED: " : "") + step.words;
  return RecordEntry(sys, log, today, entry);
}

}  // namespace yg
