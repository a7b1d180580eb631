#include "terminal/terminfo.h"

#ifdef YULEGRAM_TINFO_SONAME
#include <dlfcn.h>

#include <cstring>

#include "screen/escape_sequences.h"
#endif

namespace yg {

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
