// What the user's terminal can do beyond the VT100's moves, colours and EL, as
// far as the painter uses it; terminfo's capability names in the comments. A
// terminal not known has none of them and is painted the VT100 way. Where the
// record comes from on a running system is terminal/terminfo.h.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace yg {

struct TerminalAbilities {
  bool backgroundColourErase = false;  // bce: blanked cells take the SGR background
  bool eraseCharacters = false;        // ech: CSI n X
  bool insertCharacters = false;       // ich: CSI n @
  bool deleteCharacters = false;       // dch: CSI n P
  friend bool operator==(const TerminalAbilities&, const TerminalAbilities&) = default;
};

// The terminal's own line-drawing set, as terminfo gives it (acsc, smacs,
// rmacs, enacs), for a terminal that is sent ASCII alone. Every byte of it is
// 7-bit, as the glyphs sent around it are.
struct LineDrawing {
  std::string enter;   // smacs
  std::string leave;   // rmacs
  std::string enable;  // enacs: makes the set the one that enter enters; may be empty
  // What the terminal is sent for each VT100 line-drawing letter once the set
  // is entered (a printable ASCII byte), or 0 where it has no such glyph.
  std::array<char, 128> glyphs{};

  // The byte for a letter's glyph, or 0; always 0 when the set cannot be
  // entered and left.
  char Shown(char letter) const;
};

// The set of those capabilities (null where the entry has none): a way in or
// out that is missing, that waits (terminfo's $<..> padding) or that holds a
// byte outside 0x01-0x7F makes no set at all; an acsc pair whose glyph is no
// printable ASCII byte is left out.
LineDrawing LineDrawingOf(const char* acsc, const char* smacs, const char* rmacs,
                          const char* enacs);

// The built-in table of terminal families, by the name's first part: xterm,
// VTE, the Linux console, rxvt, kitty, foot, alacritty and the like erase in
// the background colour; GNU screen, tmux and the VT220 insert and delete but
// do not; a VT100 or a name not in the table has none of the abilities.
TerminalAbilities AbilitiesOfFamily(std::string_view term);

}  // namespace yg
