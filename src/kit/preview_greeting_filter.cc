#include "kit/preview_greeting_filter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "screen/escape_sequences.h"
#include "text/glyph_form.h"

namespace yg {

namespace {

// libvterm 0.1.4 loses a sequence of 17 parameters and overwrites its own
// memory with a few more.
constexpr std::size_t kMostParameters = 16;
// Terminals that keep only a colour's low byte would read SGR 38;5;9999 as 15.
constexpr int kLargestSgrParameter = 255;
// Far past any screen's edge, where every terminal stops the cursor.
constexpr int kLargestMoveParameter = 9999;

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kDel = 0x7F;

// A control sequence's parameters as they come, in bounded room: the first
// kMostParameters, each saturating above every limit.
class Parameters {
 public:
  void Clear() {
    count_ = 1;
    values_[0] = kEmpty;
    plain_ = true;
  }

  // A parameter byte (0x30-0x3F) or an intermediate (0x20-0x2F).
  void Take(unsigned char byte) {
    if (byte >= '0' && byte <= '9') {
      if (count_ > kMostParameters) return;
      int& value = values_[count_ - 1];
      const int digit = byte - '0';
      value = value == kEmpty ? digit : std::min(value * 10 + digit, kSaturated);
    } else if (byte == ';') {
      if (count_ > kMostParameters) return;
      ++count_;
      if (count_ <= kMostParameters) values_[count_ - 1] = kEmpty;
    } else {
      plain_ = false;  // a sub-parameter, a private marker or an intermediate
    }
  }

  // Digits and ';' only: the forms that are kept.
  bool plain() const { return plain_; }

  // The first `most` parameters as decimal digits and ';', each at most `largest`.
  void AppendTo(std::string& out, std::size_t most, int largest) const {
    const std::size_t count = std::min({count_, kMostParameters, most});
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += ';';
      if (values_[i] != kEmpty) esc::AppendNumber(out, std::min(values_[i], largest));
    }
  }

 private:
  static constexpr int kEmpty = -1;
  static constexpr int kSaturated = 10000;

  std::array<int, kMostParameters> values_{};
  std::size_t count_ = 1;  // one past kMostParameters once more came
  bool plain_ = true;
};

enum class State : std::uint8_t {
  kText,
  kEscape,              // after ESC
  kEscapeIntermediate,  // ESC and intermediates, before the final
  kControlSequence,     // after CSI
  kCommandString,       // OSC, to BEL or ST
  kOtherString,         // DCS, SOS, PM, APC, to ST
};

// One pass over the greeting; everything it keeps is in this call's own state.
class GreetingFilter {
 public:
  explicit GreetingFilter(std::string_view greeting) : in_(greeting) {}

  std::string Run() {
    for (at_ = 0; at_ < in_.size(); ++at_) Step(static_cast<unsigned char>(in_[at_]));
    out_ += esc::kSgrReset;
    return std::move(out_);
  }

 private:
  void Step(unsigned char byte) {
    switch (state_) {
      case State::kText:
        if (byte == esc::kEsc) {
          state_ = State::kEscape;
        } else {
          Show(byte);
        }
        return;
      case State::kCommandString:
      case State::kOtherString:
        return StringByte(byte);
      default:
        if (byte >= 0x20 && byte < kDel) return SequenceByte(byte);
        return ControlInSequence(byte);
    }
  }

  // A byte shown as text: CR and LF as they are, CR LF as LF, the rest as glyphs.
  void Show(unsigned char byte) {
    if (byte == kCr) {
      if (at_ + 1 < in_.size() && static_cast<unsigned char>(in_[at_ + 1]) == kLf) return;
      out_ += static_cast<char>(kCr);
    } else if (byte == kLf) {
      out_ += static_cast<char>(kLf);
    } else {
      out_ += GlyphOf(byte, GlyphForm::kUtf8);
    }
  }

  // What a terminal does with a control inside an ESC or CSI sequence, and a byte
  // of the upper half, which no such sequence holds.
  void ControlInSequence(unsigned char byte) {
    if (byte == esc::kEsc) {
      state_ = State::kEscape;  // the unfinished one is left out
    } else if (byte == kCan || byte == kSub) {
      state_ = State::kText;
      Show(byte);
    } else if (byte == kDel) {
      // ignored
    } else if (byte < 0x20) {
      Show(byte);
    } else {
      if (state_ == State::kEscape) out_ += GlyphOf(esc::kEsc, GlyphForm::kUtf8);
      state_ = State::kText;
      Show(byte);
    }
  }

  // 0x20-0x7E inside an ESC or CSI sequence.
  void SequenceByte(unsigned char byte) {
    if (state_ == State::kControlSequence) {
      if (byte >= 0x40) {
        state_ = State::kText;
        SendOnWhenKept(static_cast<char>(byte));
      } else {
        parameters_.Take(byte);
      }
    } else if (byte <= 0x2F) {
      state_ = State::kEscapeIntermediate;
    } else if (state_ == State::kEscapeIntermediate) {
      state_ = State::kText;  // ESC, intermediates and a final: left out
    } else {
      EscapeFinal(byte);
    }
  }

  // The byte after ESC: the start of a control sequence or string, or the
  // final of a sequence that is left out.
  void EscapeFinal(unsigned char byte) {
    switch (byte) {
      case '[':
        parameters_.Clear();
        state_ = State::kControlSequence;
        return;
      case ']':
        state_ = State::kCommandString;
        return;
      case 'P':
      case 'X':
      case '^':
      case '_':
        state_ = State::kOtherString;
        return;
      default:
        state_ = State::kText;
        return;
    }
  }

  // A string's content is left out with it, up to its end.
  void StringByte(unsigned char byte) {
    if (byte == esc::kEsc) {
      state_ = State::kEscape;  // ST when a backslash follows; otherwise what comes next
    } else if (byte == kCan || byte == kSub) {
      state_ = State::kText;
      Show(byte);
    } else if (byte == kBel && state_ == State::kCommandString) {
      state_ = State::kText;
    }
  }

  // A finished control sequence: sent on when its form is one of those kept.
  void SendOnWhenKept(char final) {
    if (!parameters_.plain()) return;
    std::size_t most = 0;
    int largest = kLargestMoveParameter;
    switch (final) {
      case esc::kSgrFinal:
        most = kMostParameters;
        largest = kLargestSgrParameter;
        break;
      case esc::kCuuFinal:
      case esc::kCudFinal:
      case esc::kCufFinal:
      case esc::kCubFinal:
      case esc::kCnlFinal:
      case esc::kCplFinal:
      case esc::kChaFinal:
        most = 1;
        break;
      case esc::kCupFinal:
      case esc::kHvpFinal:
        most = 2;
        break;
      case esc::kSaveCursorFinal:
      case esc::kRestoreCursorFinal:
        break;
      default:
        return;
    }
    out_ += esc::kCsi;
    parameters_.AppendTo(out_, most, largest);
    out_ += final;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  std::string out_;
  State state_ = State::kText;
  Parameters parameters_;
};

}  // namespace

std::string GreetingForTerminal(std::string_view cp437Bytes) {
  return GreetingFilter(cp437Bytes).Run();
}

}  // namespace yg
