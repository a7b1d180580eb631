#include "screen/terminal_abilities.h"

#include <array>
#include <cstring>
#include <string>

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
  if (enter.empty() || leave.empty() || at >= glyphs.size()) return 0;
  return glyphs[at];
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
    if (letter < lines.glyphs.size() && glyph > 0x20 && glyph < 0x7F) {
      lines.glyphs[letter] = static_cast<char>(glyph);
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

}  // namespace yg
