/*
 * Compares the board with what the day calls for and reports the result without changing anything.
 * ShowBoardStatus prints the heading, tries for the lock, checks the configuration and feeds what
 * it finds to a Status. That object gathers the lines and, apart from them, the findings that
 * count as wrong; End prints the lines and turns the count into the exit status.
 */
#include "kit/log_status.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "files/file_copy.h"
#include "kit/board_check.h"
#include "kit/board_lock.h"
#include "kit/everyday_screen.h"
#include "kit/glyph_text.h"
#include "kit/greetings.h"
#include "kit/kit_output.h"
#include "kit/log_entry.h"

namespace yg {
namespace {

constexpr std::chrono::milliseconds kLookWait{1000};
// The most of the log that is read for its last day; logrotate keeps it smaller.
constexpr std::size_t kMaxLogRead = 32 * 1024 * 1024;

class Status {
 public:
  Status(Sys& sys, const KitDay& day, std::string board)
      : sys_(sys), day_(day), board_(std::move(board)) {}

  void Line(const std::string& text) { out_ += GlyphLine("  " + text); }
  // The text is shown in its place in the report and also counted, and one such finding is enough
  // for status 1.
  void Wrong(const std::string& text) {
    Line(text);
    wrong_.push_back(text);
  }
  void Logon(const BoardConfig& config, const std::optional<std::string>& holds);
  void Kept(const BoardConfig& config, const std::optional<std::string>& holds);
  void LastDay(const std::string& log);
  int End();

 private:
  Sys& sys_;
  // Held by reference, so the caller's day must outlive the Status.
  const KitDay& day_;
  std::string board_;
  std::string out_;
  std::vector<std::string> wrong_;
};

// An empty ScreenOfDay means a day without a greeting. An empty holds never equals a name, so a
// logon screen without a greeting is wrong on a greeting's day and right on any other.
void Status::Logon(const BoardConfig& config, const std::optional<std::string>& holds) {
  const std::string today = ScreenOfDay(day_.runAs);
  const std::string& logon = config.logon;
  if (!today.empty()) {
    if (holds == today) return Line(logon + " holds " + today + ", today's greeting: right");
    return Wrong(logon + " holds " + (holds ? *holds : std::string("no greeting")) +
                 ", but today's greeting is " + today);
  }
  if (!holds) return Line(logon + " holds no greeting, as outside the season it should: right");
  Wrong(logon + " holds " + *holds +
        ", but the season is over: the next daily run puts the everyday screen back");
}

void Status::Kept(const BoardConfig& config, const std::optional<std::string>& holds) {
  KeptCopy kept;
  if (auto refused = FindKeptCopy(sys_, config, board_, &kept)) return Wrong(refused->Reason());
  // A greeting still on the logon screen after the season needs a kept copy as much as a scheduled
  // day does, since that copy is what will replace it.
  const bool needed = IsScheduled(day_.runAs) || holds;
  if (!kept.exists) {
    if (needed)
      return Wrong("no everyday screen is kept (" + kept.fromRoot + "): none to put back");
    return Line("no everyday screen is kept, and none is needed outside the season");
  }
  // Tested before SameFiles: if the kept copy and the logon screen held the same greeting, the
  // comparison alone would report them as a good match.
  if (auto greeting = GreetingHeldBy(sys_, config.greetingDir, kept.name)) {
    return Wrong("the kept copy " + kept.fromRoot + " holds " + *greeting +
                 ", not the everyday screen");
  }
  if (SameFiles(sys_, kept.name, config.logon)) {
    return Line("the kept copy " + kept.fromRoot + " holds what " + config.logon + " holds");
  }
  // Outside the season the logon screen may have been changed since the copy was kept, so a
  // difference is told but not counted as wrong.
  if (!needed) {
    return Line("the kept copy " + kept.fromRoot + " differs from " + config.logon +
                ", which holds no greeting: it is an older everyday screen");
  }
  Line("the kept copy " + kept.fromRoot + " holds the everyday screen");
}

// A missing or unreadable log is told through Line, not Wrong, so it does not change the exit
// status.
void Status::LastDay(const std::string& log) {
  std::string text;
  if (auto fault = ReadWholeFile(sys_, log, kMaxLogRead, &text)) {
    if (fault->err == ENOENT) return Line("no log " + log + " yet");
    return Line("the log " + log + " cannot be read: " + HostFaultText(*fault));
  }
  // Every dated line starts with a digit; the lines after it do not.
  std::string last;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Each dated line replaces the one before, so the last in the file remains. A "PROBLEM: " line
    // starts with a letter and is passed over.
    if (text[at] >= '0' && text[at] <= '9') last = text.substr(at, end - at);
    at = end + 1;
  }
  if (last.empty()) return Line("the log " + log + " holds no day yet");
  // The log holds glyph text already.
  out_ += "  the log's last day: " + last + "\n";
}

int Status::End() {
  if (wrong_.empty()) {
    out_ += "The board is as the season says it should be today.\n";
    Print(sys_, out_);
    return 0;
  }
  out_ += GlyphLine("The board is not as the season says it should be today (" +
                    std::to_string(wrong_.size()) + ").");
  Print(sys_, out_);
  return 1;
}

}  // namespace

int ShowBoardStatus(Sys& sys, const KitDay& day, const std::string& board, const std::string& log) {
  std::string head = "Board " + board + " on " + IsoDate(day.today);
  if (day.everyYear) head += " (run as " + IsoDate(day.runAs) + ")";
  // Printed at once, before the wait for the lock; the rest comes out together in End.
  Print(sys, GlyphLine(head + ":"));
  Status status(sys, day, board);
  Fd lock;
  // A busy lock does not stop the report: after at most a second it goes on, with a warning that
  // the state may change.
  if (auto busy = TakeBoardLock(sys, ".", LockUse::kIfThere, kLookWait, &lock)) {
    status.Line("(" + *busy + ": what follows may change as that run goes on)");
  }
  const BoardCheck check = CheckBoard(sys, board, RunnerName(sys));
  for (const std::string& problem : check.problems) status.Wrong("PROBLEM: " + problem);
  // The logon and kept screens are found through the configuration's names, so both parts are left
  // out when it was not read.
  if (check.config.read) {
    const auto holds = GreetingHeldBy(sys, check.config.greetingDir, check.config.logon);
    status.Logon(check.config, holds);
    status.Kept(check.config, holds);
  }
  status.LastDay(log);
  return status.End();
}

}  // namespace yg
