/*
 * Builds the tail in an ordinary string and puts only the finished text in the store.
 */
#include "app/command_tail.h"

#include <string>

namespace yg {

TempText CommandTail(TextStore& store, std::span<const char* const> args,
                     const std::source_location& where) {
  std::string tail;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  if (auto cr = tail.find('\r'); cr != std::string::npos) tail.resize(cr);
  std::size_t first = tail.find_first_not_of(' ');
  tail.erase(0, first == std::string::npos ? tail.size() : first);
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  // Cut last, so leading blanks do not use up the limit; a longer tail is shortened here without a
  // failure.
  if (tail.size() > kMaxTextLength) tail.resize(kMaxTextLength);
  return TempText::Make(store, std::move(tail), where);
}

}  // namespace yg
