// The program's own small command interpreter, for a host whose environment
// names none. It knows one command, Copy, and answers in one line of its own.
#pragma once

#include <string>
#include <string_view>

#include "system/sys.h"
#include "text/glyph_form.h"

namespace yg {

// What the interpreter answered a command with.
struct BuiltInReport {
  std::string line;  // ended by CR LF; empty for a command of blanks alone
  int status = 0;    // as a shell would see it: 0 after a copy, 1 otherwise
};

// Runs one command text in this process and returns its report line, which
// the caller writes out. Splits the text at blanks and tabs; nothing else in
// it has a meaning. The line echoes names from the command text: on a
// terminal (any form but kBytes) each byte goes out as its glyph, and none
// can act on the terminal. A named temporary of the copy is armed with the
// end signals' guard (files/temporary_guard), in place of any the caller had.
// Throws std::bad_alloc, with nothing of the copy left behind.
BuiltInReport RunBuiltInCommand(std::string_view commandText, Sys& sys,
                                GlyphForm form = GlyphForm::kBytes);

}  // namespace yg
