// The program's own small command interpreter, for a host whose environment
// names none. It knows one command, Copy, and answers in one line of its own.
#pragma once

#include <string_view>

#include "host/sys.h"

namespace yg {

// Runs one command text and writes its report line, ended by CR LF, to outFd.
// Splits the text at blanks and tabs; nothing else in it has a meaning.
// Returns the exit status that the command's process ends with (0 when done).
int RunBuiltInCommand(std::string_view commandText, Sys& sys, int outFd);

}  // namespace yg
