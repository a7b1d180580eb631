/*
 * Cuts one item out of a line without copying: blanks around it are skipped, and a comma inside
 * quotes is ordinary text.
 */
#include "keyboard/item_scan.h"

namespace yg {
namespace {

bool IsBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n';
}

std::size_t SkipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

}  // namespace

std::optional<std::string_view> ScanItem(std::string_view line) {
  std::size_t at = SkipBlanks(line, 0);
  std::string_view value;
  if (at < line.size() && line[at] == '"') {
    std::size_t close = line.find('"', at + 1);
    // An unclosed quote takes the rest of the line, trailing blanks included.
    if (close == std::string_view::npos) return line.substr(at + 1);
    value = line.substr(at + 1, close - at - 1);
    at = close + 1;
  } else {
    std::size_t end = line.find(',', at);
    if (end == std::string_view::npos) end = line.size();
    value = line.substr(at, end - at);
    // Only spaces come off the end; a tab there stays part of the value.
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    at = end;
  }
  at = SkipBlanks(line, at);
  // Whatever is left makes this more than one item: a,b without quotes stops at the comma and
  // gives none, while "a,b" in quotes gives the whole a,b.
  if (at != line.size()) return std::nullopt;
  return value;
}

}  // namespace yg
