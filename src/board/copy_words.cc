/*
 * Matches two refusals by their start, the two-names one whole.
 */
#include "board/copy_words.h"

namespace yg {

bool IsRefusalReport(std::string_view line) {
  return line.starts_with(kCannotCopy) || line == kCopyNeedsTwoNames ||
         line.starts_with(kUnknownCommand);
}

}  // namespace yg
