#include "screen/terminal_abilities.h"

#include <array>
#include <cstring>
#include <string>

#include "screen/escape_sequences.h"

#ifdef YULEGRAM_TINFO_SONAME
#include <dlfcn.h>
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

// A way into or out of the line-drawing set that the terminal takes at once,
// in 7-bit bytes.
bool UsableSwitch(const char* sequence) {
  if (sequence == nullptr || *sequence == '\0' || std::strstr(sequence, "$<") != nullptr) {
    return false;
  }
  for (const char* at = sequence; *at != '\0'; ++at) {
    if (static_cast<unsigned char>(*at) > 0x7F) return false;
  }
  return true;
}

}  // namespace

char LineDrawing::Shown(char letter) const {
  const auto at = static_cast<unsigned char>(letter);
  if (enter.empty() || leave.empty() || at >= shown.size()) return 0;
  return shown[at];
}

LineDrawing LineDrawingOf(const char* acsc, const char* smacs, const char* rmacs,
                          const char* enacs) {
  LineDrawing lines;
  if (acsc == nullptr || !UsableSwitch(smacs) || !UsableSwitch(rmacs) ||
      (enacs != nullptr && !UsableSwitch(enacs))) {
    return lines;
  }
  lines.enter = smacs;
  lines.leave = rmacs;
  if (enacs != nullptr) lines.enable = enacs;
  // Pairs: the VT100 letter, then what this terminal is sent for it.
  for (const char* pair = acsc; pair[0] != '\0' && pair[1] != '\0'; pair += 2) {
    const auto letter = static_cast<unsigned char>(pair[0]);
    const auto glyph = static_cast<unsigned char>(pair[1]);
    if (letter < lines.shown.size() && glyph > 0x20 && glyph < 0x7F) {
      lines.shown[letter] = static_cast<char>(glyph);
    }
  }
  return lines;
}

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

#ifdef YULEGRAM_TINFO_SONAME
namespace {

// The few entry points of tinfo the abilities need.
struct Tinfo {
  int (*setupterm)(const char*, int, int*) = nullptr;
  int (*tigetflag)(const char*) = nullptr;
  char* (*tigetstr)(const char*) = nullptr;
  void* (*set_curterm)(void*) = nullptr;
  int (*del_curterm)(void*) = nullptr;
};

template <typename F>
bool Find(void* library, const char* name, F& function) {
  void* address = dlsym(library, name);
  std::memcpy(&function, &address, sizeof function);
  return address != nullptr;
}

// A string capability, or null where the entry has none.
const char* StringOf(const Tinfo& tinfo, const char* name) {
  const char* value = tinfo.tigetstr(name);
  return value != reinterpret_cast<const char*>(-1) ? value : nullptr;
}

// A string capability in exactly the form given (parameterised ones as CSI
// %p1%d and the final byte).
bool HasString(const Tinfo& tinfo, const char* name, const char* form) {
  const char* value = StringOf(tinfo, name);
  return value != nullptr && std::strcmp(value, form) == 0;
}

}  // namespace

bool AbilitiesFromTerminfo(const char* term, TerminalAbilities& abilities, LineDrawing* lines) {
  if (term == nullptr || *term == '\0') return false;
  // Loaded here, when there is a terminal to paint, and not linked: a run
  // without one (the daily job under cron) then costs no more for it. It stays
  // loaded, as its own caches point into it.
  void* library = dlopen(YULEGRAM_TINFO_SONAME, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return false;
  Tinfo tinfo;
  if (!Find(library, "setupterm", tinfo.setupterm) ||
      !Find(library, "tigetflag", tinfo.tigetflag) || !Find(library, "tigetstr", tinfo.tigetstr) ||
      !Find(library, "set_curterm", tinfo.set_curterm) ||
      !Find(library, "del_curterm", tinfo.del_curterm)) {
    return false;
  }
  int error = 0;
  // No output fd: the entry alone is read, nothing is asked of the terminal.
  if (tinfo.setupterm(term, -1, &error) != 0) return false;
  abilities.backgroundColourErase = tinfo.tigetflag("bce") > 0;
  abilities.eraseCharacters = HasString(tinfo, "ech", esc::kTerminfoEch);
  abilities.insertCharacters = HasString(tinfo, "ich", esc::kTerminfoIch);
  abilities.deleteCharacters = HasString(tinfo, "dch", esc::kTerminfoDch);
  if (lines != nullptr) {
    *lines = LineDrawingOf(StringOf(tinfo, "acsc"), StringOf(tinfo, "smacs"),
                           StringOf(tinfo, "rmacs"), StringOf(tinfo, "enacs"));
  }
  tinfo.del_curterm(tinfo.set_curterm(nullptr));
  return true;
}
#else
bool AbilitiesFromTerminfo(const char*, TerminalAbilities&, LineDrawing*) {
  return false;
}
#endif

TerminalAbilities AbilitiesOfTerminal(const char* term, LineDrawing* lines) {
  TerminalAbilities abilities;
  if (term == nullptr || *term == '\0') return abilities;
  if (AbilitiesFromTerminfo(term, abilities, lines)) return abilities;
  return AbilitiesOfFamily(term);
}

}  // namespace yg
