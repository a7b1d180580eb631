// The daily run: read the configuration, report progress, and on a scheduled
// day have that day's greeting screen copied over the logon screen.
#pragma once

#include <array>
#include <string_view>

#include "app/app_context.h"

namespace yg {

struct GreetingDay {
  std::string_view date;        // as DateText gives it
  std::string_view screenFile;  // with the blank that ends the source in the command
};

// The command that copies a day's screen starts with this word, the folder and
// the screen's name follow, then the logon screen.
inline constexpr std::string_view kCopyWord = "Copy ";
// The line that names both: the first, the folder, the second, the logon
// screen, the third.
inline constexpr std::string_view kCopyingFrom = "Copying Screen from (";
inline constexpr std::string_view kCopyingTo = ") to (";
inline constexpr std::string_view kCopyingEnd = ") ";
// The run's last line before its end.
inline constexpr std::string_view kCopyCompleteLine = "Copy Complete";

// Every day from 29 November to 25 December 1992, the seven screens in turn.
extern const std::array<GreetingDay, 27> kGreetingSchedule;

// Ends the program (RequestEnd, or a failure of a service).
[[noreturn]] void RunInstall(AppContext& ctx);

}  // namespace yg
