// What the user's terminal can do beyond the VT100's moves, colours and EL, as
// far as the painter uses it; terminfo's capability names in the comments. A
// terminal not known has none of them and is painted the VT100 way.
#pragma once

#include <string_view>

namespace yg {

struct TerminalAbilities {
  bool backgroundColourErase = false;  // bce: blanked cells take the SGR background
  bool eraseCharacters = false;        // ech: CSI n X
  bool insertCharacters = false;       // ich: CSI n @
  bool deleteCharacters = false;       // dch: CSI n P
  friend bool operator==(const TerminalAbilities&, const TerminalAbilities&) = default;
};

// The abilities of the terminal type named by TERM: from its terminfo entry
// when the system's terminfo has one (and the program was built with tinfo),
// else from the family the name belongs to. Empty or null: none.
TerminalAbilities AbilitiesOfTerminal(const char* term);

// The built-in table of terminal families, by the name's first part: xterm,
// VTE, the Linux console, rxvt, kitty, foot, alacritty and the like erase in
// the background colour; GNU screen, tmux and the VT220 insert and delete but
// do not; a VT100 or a name not in the table has none of the abilities.
TerminalAbilities AbilitiesOfFamily(std::string_view term);

// The abilities in a terminfo entry, or false when the system has no entry for
// the name (or the program was built without tinfo). A capability counts only in
// the form the painter sends it.
bool AbilitiesFromTerminfo(const char* term, TerminalAbilities& abilities);

}  // namespace yg
