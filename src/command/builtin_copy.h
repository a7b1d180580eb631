// The program's own small command interpreter, for a host whose environment
// names none. It knows one command, Copy, and answers in one line of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "system/sys.h"

namespace yg {

// How the report line is put on outFd. It echoes names from the command text,
// so on a terminal each byte goes out as the screen shows it and none can act
// on the terminal.
enum class ReportForm : std::uint8_t {
  kBytes,       // not a terminal: the bytes as they are
  kUtf8Glyphs,  // a UTF-8 terminal: each byte as its code page 437 glyph
  kCp437,       // a code page 437 terminal: the bytes, control codes as '?' (NUL as a blank)
};

// The report lines: a copy made, and the starts of those of a copy refused.
inline constexpr std::string_view kOneFileCopied = "1 file copied";
inline constexpr std::string_view kCannotCopy = "Cannot copy ";
inline constexpr std::string_view kCopyNeedsTwoNames = "Copy needs a source and a destination";
inline constexpr std::string_view kUnknownCommand = "Unknown command: ";

// Whether a report line says that the command copied nothing.
bool IsRefusalReport(std::string_view line);

// Runs one command text and writes its report line, ended by CR LF, to outFd.
// Splits the text at blanks and tabs; nothing else in it has a meaning.
// Returns the exit status that the command's process ends with (0 when done).
int RunBuiltInCommand(std::string_view commandText, Sys& sys, int outFd,
                      ReportForm form = ReportForm::kBytes);

}  // namespace yg
