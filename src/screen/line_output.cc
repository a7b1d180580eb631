/*
 * Turns printed text into a stream of bytes and counts the column it has reached, so that a text
 * too long for its 80-column row starts on a new line. Take hands over the waiting bytes but
 * leaves the column alone, so the count carries on across takes.
 */
#include "screen/line_output.h"

#include <algorithm>

namespace yg {

namespace {
constexpr int kWidth = 80;
constexpr int kTabWidth = 8;
}  // namespace

void LineOutput::Print(std::string_view text) {
  auto n = static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20));
  // At column 71 ten bytes still fit (81 - 71) and eleven start a new line. At column 1 a line end
  // would gain nothing, so a longer text just runs on.
  if (column_ > 1 && n > kWidth + 1 - column_) LineEnd();
  const bool glyphs = form_ != GlyphForm::kBytes;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case 0x0A:
      case 0x0D:
        LineEnd();
        break;
      case 0x0B:
      case 0x0C:
        if (glyphs) {
          LineEnd();
        } else {
          bytes_ += c;
          column_ = 1;
        }
        break;
      case 0x09:
        bytes_ += c;
        // Columns 1 to 8 go to 9, and column 9 goes to 17.
        column_ = ((column_ - 1) / kTabWidth + 1) * kTabWidth + 1;
        break;
      case 0x07:
        if (glyphs) {
          Bell();
        } else {
          bytes_ += c;
          ++column_;
        }
        break;
      default:
        Glyph(byte);
        break;
    }
  }
}

void LineOutput::LineEnd() {
  bytes_ += "\r\n";
  column_ = 1;
}

void LineOutput::Append(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      bytes_ += c;
      column_ = 1;
    } else {
      Glyph(static_cast<std::uint8_t>(c));
    }
  }
}

void LineOutput::Glyph(std::uint8_t byte) {
  Put(byte);
  ++column_;
}

void LineOutput::StepBack() {
  bytes_ += '\b';
  if (column_ > 1) --column_;
}

void LineOutput::Bell() {
  bytes_ += '\a';
}

void LineOutput::Put(std::uint8_t byte) {
  bytes_ += GlyphOf(byte, form_);
}

std::string LineOutput::Take() {
  std::string taken;
  taken.swap(bytes_);
  return taken;
}

}  // namespace yg
