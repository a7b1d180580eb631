// The program's own small command interpreter, for a host whose environment
// names none. It knows one command, Copy, and answers in one line of its own.
#pragma once

#include <string_view>

#include "system/sys.h"
#include "text/glyph_form.h"

namespace yg {

// Runs one command text and writes its report line, ended by CR LF, to outFd.
// Splits the text at blanks and tabs; nothing else in it has a meaning.
// Returns the exit status that the command's process ends with (0 when done).
// The line echoes names from the command text: on a terminal (any form but
// kBytes) each byte goes out as its glyph, and none can act on the terminal.
int RunBuiltInCommand(std::string_view commandText, Sys& sys, int outFd,
                      GlyphForm form = GlyphForm::kBytes);

}  // namespace yg
