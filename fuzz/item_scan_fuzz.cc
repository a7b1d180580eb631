// Entry lines of any bytes: the scan takes its value from inside the line, and
// a value it accepts keeps the item rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyboard/item_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::optional<std::string_view> value = yg::ScanItem(line);
  if (!value) {
    // A refused line always holds a comma or a quote.
    if (line.find_first_of(",\"") == std::string_view::npos) __builtin_trap();
    return 0;
  }
  const char* begin = line.data();
  if (value->size() > 0 &&
      (value->data() < begin || value->data() + value->size() > begin + line.size())) {
    __builtin_trap();
  }
  std::size_t at = line.find_first_not_of(" \t\n");
  bool quoted = at != std::string_view::npos && line[at] == '"';
  if (quoted) {
    if (value->find('"') != std::string_view::npos) __builtin_trap();
  } else {
    if (value->find(',') != std::string_view::npos) __builtin_trap();
    if (!value->empty() && value->back() == ' ') __builtin_trap();
    if (!value->empty() &&
        (value->front() == ' ' || value->front() == '\t' || value->front() == '\n')) {
      __builtin_trap();
    }
    // The value scanned again is itself.
    std::optional<std::string_view> again = yg::ScanItem(*value);
    if (!again || *again != *value) __builtin_trap();
  }
  return 0;
}
