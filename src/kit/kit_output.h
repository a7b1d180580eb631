// The one way out of the kit's commands to standard output and error: the
// text in the locale's character set.
#pragma once

#include <string_view>

#include "system/sys.h"

namespace yg {

// Writes text to standard output, a terminal's or cron's mail, in the
// locale's character set (ReencodeGlyphs, GlyphFormOfLocale): the text is
// UTF-8 glyphs (GlyphLine), so that a UTF-8 locale gets it as it is, a code
// page 437 one the raw bytes, and any other ASCII stand-ins. Its ASCII
// controls (line feeds, a greeting's kept sequences) are the caller's.
void Print(Sys& sys, std::string_view text);
// A wrong call: the usage line on standard error, as Print writes; returns 2.
int Usage(Sys& sys, std::string_view usage);

}  // namespace yg
