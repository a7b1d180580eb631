// A greeting kept to the 80x25 screen it was drawn for, wherever the
// operator's terminal has its cursor: its moves can reach neither the lines
// above it nor the lines printed after it.
#pragma once

#include <string>
#include <string_view>

namespace yg {

struct FramedPicture {
  // The picture as the terminal gets it. Glyphs, CR, LF (a new line, as the
  // tty's output processing or a pager makes it) and SGR come as they are;
  // every move is made relative to the terminal's cursor: up by CUU, down by
  // LF, across by CR or CHA. The screen drawn for is the 25 rows that end at
  // the lowest one reached, starting with the row the terminal's cursor is on:
  // a move stops at its edges, a glyph past the 80th column wraps, a new line
  // at its bottom scrolls it (the rows above stay on the terminal). CSI s and
  // CSI u keep and take back a place on that screen (as ANSI.SYS does, the
  // colours are not kept).
  std::string picture;
  // After it: the cursor at the start of the row below its lowest glyph.
  std::string below;
};

// `filtered` is a greeting as GreetingForTerminal gives it; any other control
// byte or escape sequence is left out.
FramedPicture FramePicture(std::string_view filtered);

}  // namespace yg
