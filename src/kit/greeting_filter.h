// A greeting screen as the operator's terminal is sent it by the preview.
#pragma once

#include <string>
#include <string_view>

namespace yg {

// The greeting's bytes (code page 437) as UTF-8 for the operator's terminal,
// with its colours (SGR) and cursor moves only: every other escape sequence
// and every control but CR and LF is left out or shown as its glyph; CR LF
// becomes LF, and the colours are reset at the end.
std::string GreetingForTerminal(std::string_view cp437Bytes);

}  // namespace yg
