// The place after " at address " in a failure report: SSSS:OOOO, upper-case hexadecimal.
#pragma once

#include <string_view>

namespace yg::e2e {

inline bool IsReportPlace(std::string_view text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && std::string_view("0123456789ABCDEF").find(text[i]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace yg::e2e
