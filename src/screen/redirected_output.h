// Standard output when it is redirected: what the program prints goes there as
// lines of bytes, not onto the screen, and waits until the terminal layer takes
// it. Its column stands in for the cursor's in the row fit of printed text.
#pragma once

#include <string>
#include <string_view>

#include "screen/line_output.h"

namespace yg {

class RedirectedOutput {
 public:
  // Whether standard output is redirected is known once the screen opens; the
  // stream starts again at column 1 with nothing waiting.
  void Open(bool redirected) {
    redirected_ = redirected;
    lines_ = LineOutput(GlyphForm::kBytes);
  }
  bool redirected() const { return redirected_; }

  // A text of PrintText and a line end of printed text (LineOutput's rules).
  void Print(std::string_view text) { lines_.Print(text); }
  void LineEnd() { lines_.LineEnd(); }
  // Bytes written outside PrintText (the failure report), as they are.
  void Append(std::string_view bytes) { lines_.Append(bytes); }

  int column() const { return lines_.column(); }
  // The bytes since the last take.
  std::string Take() { return lines_.Take(); }

 private:
  bool redirected_ = false;
  LineOutput lines_;
};

}  // namespace yg
