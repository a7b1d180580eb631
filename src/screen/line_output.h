// Printed text as lines, where it does not go onto the screen's grid: standard
// output when it is redirected, and a terminal that cannot show the screen. A
// column count stands in for the cursor's column; the row fit is against 80
// columns in both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/glyph_form.h"

namespace yg {

// Bytes leave in a glyph form: as they are (redirected standard output), or as
// glyphs for a terminal of plain lines, which then gets no byte it could take
// as the start of an escape sequence.
class LineOutput {
 public:
  explicit LineOutput(GlyphForm form = GlyphForm::kBytes) : form_(form) {}

  // A text of PrintText: a line end first when it would pass column 80. CR and
  // LF are line ends (CR LF) and TAB goes to the next stop of 8. The other
  // bytes: as they are, VT and FF putting the column to 1; in the glyph forms
  // BEL sounds the bell, VT and FF are line ends, the rest show their glyphs.
  void Print(std::string_view text);
  void LineEnd();
  // Bytes written outside PrintText (the failure report): CR and LF as they
  // are, each putting the column to 1; the glyph forms show every other byte
  // as its glyph.
  void Append(std::string_view bytes);

  // The echo of an entry on a terminal of plain lines: a byte's glyph (no byte
  // acts), a step back over the last cell, and the bell.
  void Glyph(std::uint8_t byte);
  void StepBack();
  void Bell();

  int column() const { return column_; }
  // The bytes since the last take.
  std::string Take();

 private:
  void Put(std::uint8_t byte);

  GlyphForm form_;
  int column_ = 1;
  std::string bytes_;
};

}  // namespace yg
