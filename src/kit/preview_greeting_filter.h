// A greeting screen made fit for the operator's own terminal. Anybody who can
// write the board's greeting directory writes these files, so the preview shows
// their glyphs, colours and cursor moves and nothing a terminal would answer,
// keep (modes, title, clipboard, character sets) or run.
#pragma once

#include <string>
#include <string_view>

namespace yg {

// The greeting's bytes (code page 437) as UTF-8 for a terminal (which Print
// sends in the locale's character set), ending with the colours reset:
// - SGR, CUU, CUD, CUF, CUB, CNL, CPL, CHA, CUP, HVP and CSI s / CSI u are kept,
//   sent again as CSI, decimal parameters and the final byte: at most 16
//   parameters, SGR's clamped to 255 (colour indices and RGB are bytes), the
//   moves' to 9999; the moves keep only the parameters they take.
// - Every other sequence is left out whole, as terminals parse it: CSI (with a
//   private marker, a sub-parameter ':' or an intermediate, too), ESC with
//   intermediates and a final, OSC to BEL or ST, DCS, SOS, PM and APC to ST.
//   A string's bytes go with it; an ESC in a string ends it and starts the
//   next sequence (ESC \ is ST itself), as on a terminal. A sequence that the
//   end cuts off is left out.
// - Inside an ESC or CSI sequence, as on a terminal, a C0 control is acted on
//   along the way (shown, as below) and DEL is ignored. An ESC ends the
//   sequence unfinished and starts another; CAN, SUB (in a string too) and a
//   byte 0x80-0xFF end it unfinished and are shown. An ESC with such a byte
//   right after it starts no sequence and is shown as its glyph.
// - Every other byte is its code page 437 glyph (NUL a blank, ESC an arrow),
//   but CR and LF; CR LF becomes LF. No C1 control can come out.
// The output is at most three bytes per byte of the greeting, and four more.
std::string GreetingForTerminal(std::string_view cp437Bytes);

}  // namespace yg
