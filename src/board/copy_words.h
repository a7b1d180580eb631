// The words of the copy that puts a day's greeting over the logon screen: the
// command the install run gives, the line that names its two files, the
// built-in copy's report lines and the run's last line. The kit reads a run's
// text by them.
#pragma once

#include <string_view>

namespace yg {

// The command that copies a day's screen starts with this word, the directory and
// the screen's name follow, then the logon screen.
inline constexpr std::string_view kCopyWord = "Copy ";
// The line that names both: the first, the directory, the second, the logon
// screen, the third.
inline constexpr std::string_view kCopyingFrom = "Copying Screen from (";
inline constexpr std::string_view kCopyingTo = ") to (";
inline constexpr std::string_view kCopyingEnd = ") ";
// The run's last line before its end.
inline constexpr std::string_view kCopyCompleteLine = "Copy Complete";

// The report lines: a copy made, and the starts of those of a copy refused.
inline constexpr std::string_view kOneFileCopied = "1 file copied";
inline constexpr std::string_view kCannotCopy = "Cannot copy ";
inline constexpr std::string_view kCopyNeedsTwoNames = "Copy needs a source and a destination";
inline constexpr std::string_view kUnknownCommand = "Unknown command: ";

// Whether a report line says that the command copied nothing.
bool IsRefusalReport(std::string_view line);

}  // namespace yg
