/*
 * Finds greeting screens through the schedule table, by number or by day, and tells which of them
 * a file holds by comparing it with each in turn.
 */
#include "kit/greetings.h"

#include "board/greeting_schedule.h"
#include "clock/date.h"
#include "files/file_copy.h"

namespace yg {
namespace {

// A schedule entry's screen without the blank that ends it in the command.
std::string ScreenName(std::string_view screenFile) {
  while (!screenFile.empty() && screenFile.back() == ' ') screenFile.remove_suffix(1);
  return std::string(screenFile);
}

}  // namespace

// n must be 1 to kGreetings, as nothing checks it here; 3 reads entry 2.
std::string GreetingFile(int n) {
  // The schedule's first week names the seven in turn.
  return ScreenName(kGreetingSchedule[static_cast<std::size_t>(n - 1)].screenFile);
}

std::string ScreenOfDay(const std::tm& day) {
  const std::string text = DateTextOf(day);
  for (const GreetingDay& scheduled : kGreetingSchedule) {
    if (scheduled.date == text) return ScreenName(scheduled.screenFile);
  }
  return "";
}

std::string GreetingName(std::string_view greetingDir, int n) {
  return std::string(greetingDir) + GreetingFile(n);
}

std::string DirectoryMeant(std::string_view greetingDir) {
  std::string meant(greetingDir);
  // An empty name stays empty: adding the slash would turn the current directory into the root.
  if (!meant.empty() && meant.back() != '/') meant += '/';
  return meant;
}

std::optional<std::string> GreetingHeldBy(Sys& sys, std::string_view greetingDir,
                                          std::string_view name) {
  const std::string meant = DirectoryMeant(greetingDir);
  // With "art" configured, greeting 1 is tried as artgreet1.ans and then as art/greet1.ans. The
  // second try is skipped when both names are the same, and the lowest matching number is
  // returned.
  for (int n = 1; n <= kGreetings; ++n) {
    if (SameFiles(sys, GreetingName(greetingDir, n), name) ||
        (meant != greetingDir && SameFiles(sys, GreetingName(meant, n), name))) {
      return GreetingFile(n);
    }
  }
  return std::nullopt;
}

}  // namespace yg
