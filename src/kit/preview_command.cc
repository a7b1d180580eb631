#include "kit/preview_command.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/install_run.h"
#include "clock/date.h"
#include "command/builtin_copy.h"
#include "command/command.h"
#include "files/file_copy.h"
#include "files/name_walk.h"
#include "files/run_rights.h"
#include "kit/board_check.h"
#include "kit/command_line.h"
#include "kit/day_run.h"
#include "kit/greeting_filter.h"
#include "kit/greetings.h"
#include "kit/kit_day.h"
#include "kit/kit_start.h"
#include "kit/run_summary.h"
#include "kit/scratch_board.h"
#include "kit/shown_text.h"

extern char** environ;

namespace yg {
namespace {

constexpr CommandHelp kHelp = {
    "yulegram-preview", "yulegram-preview [--every-year] DATE [BOARD]",
    "Shows a day before it comes: checks the configuration of BOARD (the current directory by\n"
    "default), runs the day's install run on a scratch copy of the board, and shows the greeting\n"
    "that would land, with its colours. The board itself is not touched.\n"
    "\n"
    "  DATE          the day, as YYYY-MM-DD (1992-12-22)\n"
    "  BOARD         the board's directory, which holds YULCFG.DAT\n"
    "  --every-year  run DATE as the same day of 1992, as yulegram-log --every-year does\n"
    "  --help        show this help;  --version  show the version\n"
    "\n"
    "Exit status: 0 all is well, 1 a check or the run fails, 2 a wrong call.\n"};
constexpr std::string_view kScratchLogon = "logon.ans";

struct PreviewDay {
  std::string shown;  // "2026-12-22" or "2026-12-22 (run as 1992-12-22)"
  std::tm runAs{};
  bool everyYear = false;
};

// The preview runs the built-in copy alone: no COMSPEC program on its behalf.
std::vector<char*> EnvironmentWithoutComspec() {
  std::vector<char*> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsComspecEntry(*entry)) kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

// The scratch board for the day: its folder named as the board's is, with or
// without its '/', and the greeting that the day's copy reads.
std::optional<std::string> FillScratch(Sys& sys, const BoardConfig& config, const std::tm& day,
                                       ScratchBoard& scratch, std::string* folder) {
  *folder = !config.folder.empty() && config.folder.back() == '/' ? "ansi/" : "ansi";
  if (auto why = scratch.Make()) return why;
  if (auto why =
          scratch.Put("YULCFG.DAT", *folder + "\r\n" + std::string(kScratchLogon) + "\r\n")) {
    return why;
  }
  const std::string screen = ScreenOfDay(day);
  if (screen.empty() || !config.read) return std::nullopt;
  std::string bytes;
  const std::string source = config.folder + screen;
  if (auto fault = ReadWholeFile(sys, source, kMaxScratchGreeting, &bytes)) {
    // The run meets the same fault and says so; a greeting too big is the preview's own limit.
    if (fault->err == EFBIG)
      return source + " is over the preview's " + std::to_string(kMaxScratchGreeting) + " bytes";
    return std::nullopt;
  }
  return scratch.Put(*folder + screen, bytes);
}

bool ParseArgs(std::span<const char* const> args, PreviewDay* day, std::string* board) {
  std::size_t at = 0;
  if (at < args.size() && std::string_view(args[at]) == "--every-year") {
    day->everyYear = true;
    ++at;
  }
  if (args.size() - at < 1 || args.size() - at > 2) return false;
  const auto date = ParseIsoDate(args[at]);
  if (!date) return false;
  day->runAs = day->everyYear ? In1992(*date) : *date;
  day->shown = IsoDate(*date);
  if (day->everyYear) day->shown += " (run as " + IsoDate(day->runAs) + ")";
  *board = at + 1 < args.size() ? args[at + 1] : ".";
  return true;
}

class Preview {
 public:
  Preview(Sys& sys, PreviewDay day) : sys_(sys), day_(std::move(day)) {}
  int Run();

 private:
  void Problem(const std::string& text) {
    Print(sys_, ShownLine("PROBLEM: " + text));
    ++problems_;
  }
  void ShowConfig(const BoardCheck& check, const std::string& board);
  void RunOnScratch(const BoardConfig& config);
  void ShowOutcome(const DayRun& run, const std::string& folder);

  Sys& sys_;
  PreviewDay day_;
  std::string logon_;
  int problems_ = 0;
};

void Preview::ShowConfig(const BoardCheck& check, const std::string& board) {
  if (check.config.read) {
    Print(sys_, ShownLine("Greeting screens: '" + check.config.folder + "'; logon screen: '" +
                          check.config.logon + "' (from " + board + "/YULCFG.DAT)"));
  }
  for (const std::string& problem : check.problems) Problem(problem);
}

void Preview::RunOnScratch(const BoardConfig& config) {
  const int back = sys_.Open(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (back < 0)
    return Problem("cannot keep the board's folder: " + std::string(std::strerror(errno)));
  Handle board(sys_, back);
  ScratchBoard scratch(sys_);
  std::string folder;
  if (auto why = FillScratch(sys_, config, day_.runAs, scratch, &folder))
    return Problem(why->c_str());
  if (auto why = scratch.Enter()) return Problem(*why);
  std::vector<char*> environment = EnvironmentWithoutComspec();
  DayRun run;
  const auto why = RunInstallOnDay(sys_, DateTextOf(day_.runAs), environment.data(), false, &run);
  if (!why) ShowOutcome(run, folder);
  if (auto left = scratch.Leave(board.get())) Problem(*left);
  if (why) Problem("the run on " + day_.shown + " could not start: " + *why);
}

void Preview::ShowOutcome(const DayRun& run, const std::string& folder) {
  std::string shown = "\nThe run on " + day_.shown + ":\n";
  const std::string text = ShownText(run.text);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    shown += "  " + text.substr(at, end + 1 - at);
    at = end + 1;
  }
  Print(sys_, shown + "\n");
  if (auto failure = RunFailure(run.text, run.outcome.report)) {
    return Problem("the run fails on " + day_.shown + ": " + *failure);
  }
  const auto landed = GreetingHeldBy(sys_, folder, kScratchLogon);
  if (landed && PrintedLine(run.text, kOneFileCopied)) {
    std::string bytes;
    (void)ReadWholeFile(sys_, kScratchLogon, kMaxScratchGreeting, &bytes);
    Print(sys_,
          ShownLine("On " + day_.shown + " " + *landed + " would be copied over " + logon_ + ":") +
              "\n" + GreetingForTerminal(bytes) + "\n");
  } else if (IsScheduled(day_.runAs)) {
    Problem(IsoDate(day_.runAs) + " is a day of the schedule, but the run copied nothing");
  } else {
    Print(sys_, "On " + day_.shown +
                    " nothing would be copied: only the days from 29 November to " + "25 December" +
                    (day_.everyYear ? "" : " 1992") + " have a greeting.\n");
  }
}

int Preview::Run() {
  const std::string board = CurrentFolder();
  const BoardCheck check = CheckBoard(sys_, board, RunnerName(sys_));
  logon_ = check.config.logon;
  ShowConfig(check, board);
  RunOnScratch(check.config);
  if (problems_ > 0) {
    Print(sys_, std::to_string(problems_) + " problem(s) found.\n");
    return 1;
  }
  Print(sys_, "The configuration is sound.\n");
  return 0;
}

}  // namespace

int RunPreviewCommand(std::span<const char* const> args) {
  Sys& sys = RealSys();
  StartKitCommand(sys);
  if (auto answered = AnswerHelpOrVersion(sys, args, kHelp)) return *answered;
  PreviewDay day;
  std::string boardName;
  if (!ParseArgs(args, &day, &boardName)) return Usage(sys, kHelp.usage);
  const int board = sys.Open(AT_FDCWD, boardName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (board < 0 || sys.Fchdir(board) != 0) {
    const std::string why = std::strerror(errno);
    if (board >= 0) sys.Close(board);
    Print(sys, ShownLine("yulegram-preview: no board at " + boardName + ": " + why));
    return 2;
  }
  sys.Close(board);
  // Root's run takes the board user's rights before it touches a file.
  if (auto refusal = TakeBoardUsersRights(sys)) {
    Print(sys, ShownLine("PROBLEM: " + *refusal));
    return 1;
  }
  return Preview(sys, std::move(day)).Run();
}

}  // namespace yg
