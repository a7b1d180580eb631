// The kit's lines as a terminal that reads the log or cron's mail shows them:
// every byte that came from the board (names, the run's text) as the glyph
// that the program's screen shows for it, so that no control code, escape
// sequence or C1 control reaches that terminal. The lines are UTF-8, as the
// log keeps them; Print sends them in the locale's character set.
#pragma once

#include <string>
#include <string_view>

namespace yg {

// One line: each byte (code page 437) as its glyph in UTF-8, then LF; a CR or
// LF inside the line shows as its glyph too.
std::string GlyphLine(std::string_view bytes);

// A run's printed text (code page 437, CR LF line ends): one GlyphLine per
// line, the last one included when it has no line end.
std::string GlyphText(std::string_view bytes);

}  // namespace yg
