// What the user's terminal can do, as the system's terminfo says (through
// tinfo, loaded only when there is a terminal to paint), else as the built-in
// table of families says (screen/terminal_abilities.h).
#pragma once

#include "screen/terminal_abilities.h"

namespace yg {

// The abilities of the terminal type named by TERM: from its terminfo entry
// when the system's terminfo has one (and the program was built with tinfo),
// else from the family the name belongs to. Empty or null: none. Its
// line-drawing set, in lines when given, comes from terminfo alone.
TerminalAbilities AbilitiesOfTerminal(const char* term, LineDrawing* lines = nullptr);

// The abilities in a terminfo entry, or false when the system has no entry for
// the name (or the program was built without tinfo). A capability counts only in
// the form the painter sends it.
bool AbilitiesFromTerminfo(const char* term, TerminalAbilities& abilities,
                           LineDrawing* lines = nullptr);

}  // namespace yg
