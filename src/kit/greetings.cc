#include "kit/greetings.h"

#include "app/install_run.h"
#include "clock/date.h"
#include "kit/board_files.h"

namespace yg {

std::string GreetingFile(int n) {
  // The schedule's first week names the seven in turn, each with the blank
  // that ends it in the command.
  std::string_view file = kGreetingSchedule[static_cast<std::size_t>(n - 1)].screenFile;
  while (!file.empty() && file.back() == ' ') file.remove_suffix(1);
  return std::string(file);
}

std::string ScreenOfDay(const std::tm& day) {
  const std::string text = DateTextOf(day);
  for (const GreetingDay& scheduled : kGreetingSchedule) {
    if (scheduled.date != text) continue;
    std::string_view file = scheduled.screenFile;
    while (!file.empty() && file.back() == ' ') file.remove_suffix(1);
    return std::string(file);
  }
  return "";
}

std::string GreetingName(std::string_view folder, int n) {
  return std::string(folder) + GreetingFile(n);
}

std::string FolderMeant(std::string_view folder) {
  std::string meant(folder);
  if (!meant.empty() && meant.back() != '/') meant += '/';
  return meant;
}

std::optional<std::string> GreetingHeldBy(Sys& sys, std::string_view folder,
                                          std::string_view name) {
  const std::string meant = FolderMeant(folder);
  for (int n = 1; n <= kGreetings; ++n) {
    if (SameFiles(sys, GreetingName(folder, n), name) ||
        (meant != folder && SameFiles(sys, GreetingName(meant, n), name))) {
      return GreetingFile(n);
    }
  }
  return std::nullopt;
}

}  // namespace yg
