/*
 * Answers what the daily run would do on a given date, by running it on a scratch board.
 * RunPreviewCommand reads the arguments, makes the board the current directory, takes the board
 * user's rights and starts a Preview. Run checks the real board, lets RunOnScratch do the day, and
 * prints the report part by part. Problems from the check, the scratch run and the verdict collect
 * in one list, which is printed last and alone decides between 0 and 1.
 */
#include "kit/preview_command.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/run_rights.h"
#include "kit/board_check.h"
#include "kit/board_folder.h"
#include "kit/calendar.h"
#include "kit/command_line.h"
#include "kit/glyph_text.h"
#include "kit/kit_output.h"
#include "kit/kit_start.h"
#include "kit/preview_greeting_filter.h"
#include "kit/preview_picture_frame.h"
#include "kit/preview_run.h"
#include "kit/preview_scratch_board.h"
#include "system/host_fault.h"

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
// The day the daily run puts the everyday screen back, as the run takes it.
constexpr std::string_view kSeasonsEnd = "1992-12-26";

struct PreviewDay {
  std::string label;  // "2026-12-22" or "2026-12-22 (run as 1992-12-22)"
  std::tm runAs{};
  bool everyYear = false;
};

// The flag counts only as the first word: in "1992-12-22 --every-year" the second word is taken as
// the board's name.
bool ParseArgs(std::span<const char* const> args, PreviewDay* day, std::string* board) {
  std::size_t at = 0;
  if (at < args.size() && std::string_view(args[at]) == "--every-year") {
    day->everyYear = true;
    ++at;
  }
  // One or two words must remain, the date and perhaps the board. The position never passes the
  // end, so the unsigned subtraction cannot wrap.
  if (args.size() - at < 1 || args.size() - at > 2) return false;
  const auto date = ParseIsoDate(args[at]);
  if (!date) return false;
  day->runAs = day->everyYear ? In1992(*date) : *date;
  // The label starts with the date that was asked for, while runAs may be moved to 1992:
  // 2026-12-22 with the flag gives "2026-12-22 (run as 1992-12-22)".
  day->label = IsoDate(*date);
  if (day->everyYear) day->label += " (run as " + IsoDate(day->runAs) + ")";
  *board = at + 1 < args.size() ? args[at + 1] : ".";
  return true;
}

// The report, in the order that leaves what matters on an 80x25 terminal when
// it ends: the picture, the configuration, the run's text, the verdict, the
// season's end, and the problems last.
class Preview {
 public:
  Preview(Sys& sys, PreviewDay day) : sys_(sys), day_(std::move(day)) {}
  int Run();

 private:
  void Line(const std::string& text) { Print(sys_, GlyphLine(text)); }
  bool ShowPicture(const ScratchDay& day);
  void ShowConfig(const BoardConfig& config, const std::string& board);
  void ShowRun(const ScratchDay& day);
  void ShowVerdict(const BoardConfig& config, const ScratchDay& day, bool pictured);
  void ShowSeasonsEnd(const BoardConfig& config);

  Sys& sys_;
  PreviewDay day_;
  std::vector<std::string> problems_;
};

// Returns whether a picture was printed. That takes a run that finished, copied something and left
// a known greeting, so a true result also promises ShowVerdict that landed has a value.
bool Preview::ShowPicture(const ScratchDay& day) {
  if (!day.ran || day.failure || !day.copied || !day.landed) return false;
  const FramedPicture framed = FramePicture(GreetingForTerminal(day.screen));
  Print(sys_, framed.picture + framed.below);
  return true;
}

void Preview::ShowConfig(const BoardConfig& config, const std::string& board) {
  if (!config.read) return;
  Line("Greeting screens: '" + config.greetingDir + "'; logon screen: '" + config.logon +
       "' (from " + board + "/YULCFG.DAT)");
}

void Preview::ShowRun(const ScratchDay& day) {
  if (!day.ran) return;
  std::string told = "The run on " + day_.label + ":\n";
  std::string text = GlyphText(day.text);
  while (text.ends_with("\n\n")) text.pop_back();  // the blank lines it ends with
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // The length takes the line feed along: in "ab\ncd\n" the first pass takes three bytes from 0,
    // and the next line starts at 3.
    told += "  " + text.substr(at, end + 1 - at);
    at = end + 1;
  }
  Print(sys_, told);
}

// The cases go from the least known to the most: no configuration, no run, a failed run, a picture
// shown, and last a run without one. This may add to problems_, so it has to come before they are
// printed.
void Preview::ShowVerdict(const BoardConfig& config, const ScratchDay& day, bool pictured) {
  const std::string on = "On " + day_.label;
  if (!config.read)
    return Line(on + " nothing would be copied: the run stops at reading YULCFG.DAT.");
  if (!day.ran) return;  // the problems say why the preview could not tell
  if (day.failure) {
    problems_.push_back("the run fails on " + day_.label + ": " + *day.failure);
    return Line(on + " nothing would be copied: the run fails.");
  }
  if (pictured) {
    return Line(on + " " + *day.landed + " would be copied over " + config.logon +
                " (the screen above).");
  }
  // On a scheduled day the lack of a greeting is a problem and makes the command end with 1.
  // Outside the schedule it is the expected answer and leaves the status alone.
  if (IsScheduled(day_.runAs)) {
    problems_.push_back(IsoDate(day_.runAs) +
                        " is a day of the schedule, but the run copied nothing");
    return Line(on + " nothing would be copied.");
  }
  Line(on + " nothing would be copied: only the days from 29 November to 25 December" +
       (day_.everyYear ? "" : " 1992") + " have a greeting.");
}

void Preview::ShowSeasonsEnd(const BoardConfig& config) {
  // The date compared is the one the run takes: 2026-12-26 matches only with --every-year, which
  // turns it into 1992-12-26.
  if (!config.read || IsoDate(day_.runAs) != kSeasonsEnd) return;
  Line("On " + day_.label + " the season ends: the daily run (yulegram-log" +
       (day_.everyYear ? " --every-year" : "") + ") puts the everyday screen it kept back over " +
       config.logon + ".");
}

int Preview::Run() {
  // RunPreviewCommand has already changed into the board, so this is the board's own path even
  // when it was named by a relative one.
  const std::string board = CurrentDirectory();
  const BoardCheck check = CheckBoard(sys_, board, RunnerName(sys_));
  problems_ = check.problems;
  // The preview's own until its report is out: a preview killed meanwhile
  // leaves it to the next one's sweep.
  ScratchBoard scratch(sys_);
  ScratchDay day;
  // Without a configuration there is no scratch run. The parts below still get the untouched
  // ScratchDay, and the verdict says that the run stops at YULCFG.DAT.
  if (check.config.read) day = RunOnScratch(sys_, check.config, day_.runAs, day_.label, scratch);
  problems_.insert(problems_.end(), day.problems.begin(), day.problems.end());
  // The picture goes first so that a long one scrolls away before the verdict, which needs to know
  // whether there is a screen above to point to.
  const bool pictured = ShowPicture(day);
  ShowConfig(check.config, board);
  ShowRun(day);
  ShowVerdict(check.config, day, pictured);
  ShowSeasonsEnd(check.config);
  // Printed only after ShowVerdict, which can still find a failed run or a scheduled day without a
  // copy.
  for (const std::string& problem : problems_) Line("PROBLEM: " + problem);
  if (!problems_.empty()) {
    Print(sys_, std::to_string(problems_.size()) + " problem(s) found.\n");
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
  // O_PATH asks for no read permission on the directory, only for a handle to enter it by;
  // O_DIRECTORY refuses a plain file.
  const int board = sys.Open(AT_FDCWD, boardName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (board < 0 || sys.Fchdir(board) != 0) {
    // The reason is made from errno before Close is called, since closing could change it. The
    // same branch serves a failed open and a failed change of directory, so the descriptor is
    // closed only if there is one.
    const std::string why = Why("yulegram-preview: no board at " + boardName, errno);
    if (board >= 0) sys.Close(board);
    Print(sys, GlyphLine(why));
    // A board that cannot be entered counts as a wrong call, unlike refused rights below, which
    // give 1.
    return 2;
  }
  sys.Close(board);
  // Root's run takes the board user's rights before it touches a file.
  if (const RunRights rights = TakeBoardUsersRights(sys); rights.Refused()) {
    Print(sys, GlyphLine("PROBLEM: " + rights.refusal));
    return 1;
  }
  // Neither this nor the taking of rights is given a path: both depend on the change of directory
  // made above.
  return Preview(sys, std::move(day)).Run();
}

}  // namespace yg
