// A row of the screen model as a person reads it: its characters from column 1,
// trailing blanks left off (as the end-to-end harness reads a terminal's row).
#pragma once

#include <string>

#include "screen/screen.h"

namespace yg::testing {

inline std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int col = 1; col <= screen.cols(); ++col) text += static_cast<char>(screen.At(row, col).ch);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace yg::testing
