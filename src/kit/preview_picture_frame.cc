#include "kit/preview_picture_frame.h"

#include <algorithm>
#include <cstddef>

#include "screen/escape_sequences.h"

namespace yg {
namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kLargestParameter = 9999;

constexpr char kCr = '\r';
constexpr char kLf = '\n';

bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Parameter `index` of a control sequence's "n;m" text: 0 when it is missing
// or empty, as a terminal takes it.
int Parameter(std::string_view params, int index) {
  for (; index > 0; --index) {
    const std::size_t semicolon = params.find(';');
    if (semicolon == std::string_view::npos) return 0;
    params.remove_prefix(semicolon + 1);
  }
  int value = 0;
  for (const char digit : params) {
    if (digit == ';') break;
    value = std::min(value * 10 + (digit - '0'), kLargestParameter);
  }
  return value;
}

// A count or a place, which counts from 1: 0 is 1.
int AtLeastOne(int n) {
  return std::max(n, 1);
}

// One pass over the picture. Rows count from the picture's first; the terminal's
// cursor is always where this one is, but for a wrap that it has still to make.
class Frame {
 public:
  explicit Frame(std::string_view in) : in_(in) {}

  FramedPicture Run() {
    while (at_ < in_.size()) Step();
    FramedPicture framed;
    framed.picture = std::move(out_);
    MoveTo(lowestGlyph_ + 1, 0);
    framed.below = std::move(out_);
    return framed;
  }

 private:
  // The first row of the screen the picture was drawn for.
  int Top() const { return std::max(0, lowest_ - (kRows - 1)); }
  int Bottom() const { return Top() + kRows - 1; }

  void Step() {
    const char byte = in_[at_];
    if (byte == esc::kEsc) return Sequence();
    ++at_;
    if (byte == kCr) {
      out_ += kCr;
      col_ = 0;
      pending_ = false;
    } else if (byte == kLf) {
      MoveTo(row_ + 1, 0);
    } else if (static_cast<unsigned char>(byte) >= 0x20 && byte != '\x7f' &&
               !IsContinuation(byte)) {
      Glyph(at_ - 1);
    }
  }

  // A glyph: its first byte at `start`, and the bytes that continue it.
  void Glyph(std::size_t start) {
    while (at_ < in_.size() && IsContinuation(in_[at_])) ++at_;
    if (pending_) MoveTo(row_ + 1, 0);
    out_.append(in_.substr(start, at_ - start));
    lowestGlyph_ = std::max(lowestGlyph_, row_);
    if (col_ == kCols - 1) {
      pending_ = true;
    } else {
      ++col_;
    }
  }

  // ESC [, decimal parameters and a final byte; anything else is left out.
  void Sequence() {
    const std::size_t start = at_;
    ++at_;
    if (at_ >= in_.size() || in_[at_] != '[') return;
    ++at_;
    const std::size_t params = at_;
    while (at_ < in_.size() && ((in_[at_] >= '0' && in_[at_] <= '9') || in_[at_] == ';')) ++at_;
    if (at_ >= in_.size() || in_[at_] < 0x40 || in_[at_] > 0x7e) return;
    const char final = in_[at_++];
    if (final == esc::kSgrFinal) {
      out_.append(in_.substr(start, at_ - start));
      return;
    }
    Move(final, in_.substr(params, at_ - 1 - params));
  }

  void Move(char final, std::string_view params) {
    const int n = AtLeastOne(Parameter(params, 0));
    switch (final) {
      case esc::kCuuFinal:
        return MoveTo(std::max(Top(), row_ - n), col_);
      case esc::kCudFinal:
        return MoveTo(std::min(Bottom(), row_ + n), col_);
      case esc::kCufFinal:
        return MoveTo(row_, std::min(kCols - 1, col_ + n));
      case esc::kCubFinal:
        return MoveTo(row_, std::max(0, col_ - n));
      case esc::kCnlFinal:
        return MoveTo(std::min(Bottom(), row_ + n), 0);
      case esc::kCplFinal:
        return MoveTo(std::max(Top(), row_ - n), 0);
      case esc::kChaFinal:
        return MoveTo(row_, std::min(kCols, n) - 1);
      case esc::kCupFinal:
      case esc::kHvpFinal:
        return MoveTo(Top() + std::min(kRows, n) - 1,
                      std::min(kCols, AtLeastOne(Parameter(params, 1))) - 1);
      case esc::kSaveCursorFinal:
        savedRow_ = row_ - Top();
        savedCol_ = col_;
        return;
      case esc::kRestoreCursorFinal:
        return MoveTo(Top() + savedRow_, savedCol_);
      default:
        return;  // no move of the screen drawn for
    }
  }

  // Up by CUU, which stops at no edge within the rows reached; down by new
  // lines, which open the rows not reached yet; then to the column. Each clears
  // a wrap that the terminal has still to make.
  void MoveTo(int row, int col) {
    bool atLineStart = false;
    if (row < row_) {
      out_ += esc::Cuu(row_ - row);
    } else if (row > row_) {
      out_.append(static_cast<std::size_t>(row - row_), kLf);
      atLineStart = true;
    }
    if (atLineStart ? col != 0 : col != col_ || pending_) {
      if (col == 0) {
        out_ += kCr;
      } else {
        out_ += esc::Cha(col + 1);
      }
    }
    row_ = row;
    col_ = col;
    pending_ = false;
    lowest_ = std::max(lowest_, row_);
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::string out_;
  int row_ = 0;
  int col_ = 0;
  bool pending_ = false;  // a glyph in the last column: the next one wraps
  int lowest_ = 0;        // the lowest row the cursor has reached
  int lowestGlyph_ = -1;  // the lowest row with a glyph
  int savedRow_ = 0;      // on the screen drawn for
  int savedCol_ = 0;
};

}  // namespace

FramedPicture FramePicture(std::string_view filtered) {
  return Frame(filtered).Run();
}

}  // namespace yg
