// What the kit's commands share around their work: their start (the standard
// handles open, the signals of a gone reader and of a size limit ignored, so
// that those fail a write instead of ending the command), their words on
// standard output in the locale's character set, and the names they show.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/sys.h"

namespace yg {

void StartKitCommand(Sys& sys);

// Writes text to standard output, a terminal's or cron's mail, in the
// locale's character set (ReencodeGlyphs, GlyphFormOfLocale): the text is
// UTF-8 glyphs (ShownLine), so that a UTF-8 locale gets it as it is, a code
// page 437 one the raw bytes, and any other ASCII stand-ins. Its ASCII
// controls (line feeds, a greeting's kept sequences) are the caller's.
void Print(Sys& sys, std::string_view text);
// A wrong call: the usage line on standard error, as Print writes; returns 2.
int Usage(Sys& sys, std::string_view usage);

// The current folder's name, "." when it has none to give.
std::string CurrentFolder();
// The name of the user whose rights the command has, or the number.
std::string RunnerName(Sys& sys);

// `--log FILE` or `--log=FILE` at args[*at]: takes it (and its value) and
// moves past it; false when args[*at] is no such option or lacks its value.
bool TakeLogOption(std::span<const char* const> args, std::size_t* at, std::string* log);

}  // namespace yg
