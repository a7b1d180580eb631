#include "console/terminal_abilities.h"

#include <array>
#include <cstring>
#include <string>

#ifdef YULEGRAM_HAVE_TINFO
#include <term.h>
#endif

namespace yg {

namespace {

struct Family {
  std::string_view prefix;  // the name itself, or the name up to a '-' or '.'
  TerminalAbilities abilities;
};

constexpr TerminalAbilities kAll{true, true, true, true};
constexpr TerminalAbilities kInsertDelete{false, false, true, true};
constexpr TerminalAbilities kVt220{false, true, true, true};

// Families whose entries are often missing from a server's terminfo (the ssh
// case), and the classic ones, with what their own entries say.
constexpr std::array<Family, 19> kFamilies = {{
    {"xterm", kAll},         {"vte", kAll},     {"gnome", kAll},
    {"konsole", kAll},       {"linux", kAll},   {"rxvt", {true, false, true, false}},
    {"rxvt-unicode", kAll},  {"urxvt", kAll},   {"kitty", kAll},
    {"xterm-kitty", kAll},   {"foot", kAll},    {"alacritty", kAll},
    {"wezterm", kAll},       {"st", kAll},      {"screen", kInsertDelete},
    {"tmux", kInsertDelete}, {"vt220", kVt220}, {"vt320", kVt220},
    {"vt100", {}},
}};

// "screen-256color" and GNU screen's "screen.xterm-256color" are screens.
bool NameIsOf(std::string_view term, std::string_view prefix) {
  return term.substr(0, prefix.size()) == prefix &&
         (term.size() == prefix.size() || term[prefix.size()] == '-' || term[prefix.size()] == '.');
}

}  // namespace

TerminalAbilities AbilitiesOfFamily(std::string_view term) {
  // The longest matching prefix decides: rxvt-unicode is not plain rxvt.
  const Family* best = nullptr;
  for (const Family& f : kFamilies) {
    if (NameIsOf(term, f.prefix) && (best == nullptr || f.prefix.size() > best->prefix.size())) {
      best = &f;
    }
  }
  return best != nullptr ? best->abilities : TerminalAbilities{};
}

#ifdef YULEGRAM_HAVE_TINFO
namespace {

// A string capability in exactly the form given (parameterised ones as CSI
// %p1%d and the final byte).
bool HasString(const char* name, const char* form) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) &&
         std::strcmp(value, form) == 0;
}

}  // namespace

bool AbilitiesFromTerminfo(const char* term, TerminalAbilities& abilities) {
  if (term == nullptr || *term == '\0') return false;
  int error = 0;
  // No output fd: the entry alone is read, nothing is asked of the terminal.
  if (setupterm(term, -1, &error) != 0) return false;  // OK, from curses.h
  abilities.backgroundColourErase = tigetflag("bce") > 0;
  abilities.eraseCharacters = HasString("ech", "\x1b[%p1%dX");
  abilities.insertCharacters = HasString("ich", "\x1b[%p1%d@");
  abilities.deleteCharacters = HasString("dch", "\x1b[%p1%dP");
  del_curterm(cur_term);
  return true;
}
#else
bool AbilitiesFromTerminfo(const char*, TerminalAbilities&) {
  return false;
}
#endif

TerminalAbilities AbilitiesOfTerminal(const char* term) {
  TerminalAbilities abilities;
  if (term == nullptr || *term == '\0') return abilities;
  if (AbilitiesFromTerminfo(term, abilities)) return abilities;
  return AbilitiesOfFamily(term);
}

}  // namespace yg
