#include "keyboard/key_decoder.h"

#include <vector>

#include "keyboard/key_table.h"
#include "screen/escape_sequences.h"
#include "text/cp437.h"

namespace yg {
namespace {

// No sequence that the table knows has a longer body.
constexpr std::size_t kMaxBody = 24;
constexpr unsigned kParamLimit = 100000;

bool IsFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool IsParamOrIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}
bool IsDigits(std::string_view s) {
  return s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Parameters of a CSI body: numbers split at ';', each cut at a ':' sub-parameter;
// 0 stands for a missing one. Empty when the body holds anything else.
std::optional<std::vector<unsigned>> ParseParams(std::string_view body) {
  std::vector<unsigned> params;
  if (body.empty()) return params;
  unsigned value = 0;
  bool inSub = false;
  for (char ch : body) {
    if (ch == ';') {
      params.push_back(value);
      value = 0;
      inSub = false;
    } else if (ch == ':') {
      inSub = true;
    } else if (ch >= '0' && ch <= '9') {
      if (!inSub && value < kParamLimit) value = value * 10 + static_cast<unsigned>(ch - '0');
    } else {
      return std::nullopt;  // private markers and intermediates: no key of ours
    }
  }
  params.push_back(value);
  return params;
}

unsigned Param(const std::vector<unsigned>& params, std::size_t i) {
  return i < params.size() ? params[i] : 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  for (char ch : bytes) Step(static_cast<std::uint8_t>(ch));
}

std::optional<int> KeyDecoder::WaitMs() const {
  switch (state_) {
    case State::kGround:
      return std::nullopt;
    case State::kEsc:
    case State::kEscEsc:
      return kEscWaitMs;
    default:
      return kSequenceWaitMs;
  }
}

void KeyDecoder::TimedOut() {
  switch (state_) {
    case State::kGround:
      return;
    case State::kEsc:
      Emit(CharKey(esc::kEsc));
      break;
    case State::kEscEsc:
      Emit(CharKey(esc::kEsc));
      Emit(CharKey(esc::kEsc));
      break;
    case State::kCsi:
    case State::kSs3:
      // ESC [ or ESC O and nothing more: Alt with that key.
      if (body_.empty()) {
        if (alt_) Emit(CharKey(esc::kEsc));
        alt_ = false;
        EmitForm(state_ == State::kCsi ? "[" : "o", kModAlt + 1);
      } else {
        EmitUnknown();
      }
      break;
    case State::kCsiBracket:
    case State::kUtf8:
      EmitUnknown();
      break;
  }
  ToGround();
}

KeyEvent KeyDecoder::TakeEvent() {
  KeyEvent event = events_.front();
  events_.pop_front();
  return event;
}

void KeyDecoder::Reset() {
  events_.clear();
  ToGround();
}

void KeyDecoder::ToGround() {
  state_ = State::kGround;
  alt_ = false;
  body_.clear();
  overlong_ = false;
}

void KeyDecoder::Step(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;
    case State::kEsc:
      ToGround();
      AfterEsc(byte);
      return;
    case State::kEscEsc:
      AfterEscEsc(byte);
      return;
    case State::kCsi:
      InCsi(byte);
      return;
    case State::kCsiBracket:
      InCsiBracket(byte);
      return;
    case State::kSs3:
      InSs3(byte);
      return;
    case State::kUtf8:
      InUtf8(byte);
      return;
  }
}

void KeyDecoder::GiveUp(std::uint8_t byte) {
  // A broken sequence is dropped whole; the byte that broke it counts anew.
  EmitUnknown();
  ToGround();
  Ground(byte);
}

void KeyDecoder::AddToBody(std::uint8_t byte) {
  if (body_.size() < kMaxBody) {
    body_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::AfterEscEsc(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    alt_ = true;
    return;
  }
  // The first ESC was a key of its own; the second starts anew.
  Emit(CharKey(esc::kEsc));
  ToGround();
  AfterEsc(byte);
}

void KeyDecoder::InCsi(std::uint8_t byte) {
  if (body_.empty() && byte == '[') {
    state_ = State::kCsiBracket;
  } else if (byte == '$' && !body_.empty() && IsDigits(body_)) {
    FinishCsi(byte);  // rxvt ends its Shift forms with '$', an intermediate elsewhere
  } else if (IsParamOrIntermediate(byte)) {
    AddToBody(byte);
  } else if (IsFinal(byte)) {
    FinishCsi(byte);
  } else {
    GiveUp(byte);
  }
}

void KeyDecoder::InCsiBracket(std::uint8_t byte) {
  if (!IsFinal(byte)) {
    GiveUp(byte);
    return;
  }
  std::string form = "[[";
  form.push_back(static_cast<char>(byte));
  EmitForm(form, 1);
  ToGround();
}

void KeyDecoder::InSs3(std::uint8_t byte) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    AddToBody(byte);
  } else if (IsFinal(byte)) {
    FinishSs3(byte);
  } else {
    GiveUp(byte);
  }
}

void KeyDecoder::InUtf8(std::uint8_t byte) {
  if (byte < 0x80 || byte > 0xBF) {
    GiveUp(byte);
    return;
  }
  codepoint_ = (codepoint_ << 6) | (byte & 0x3F);
  if (--utf8Need_ == 0) FinishUtf8();
}

void KeyDecoder::Ground(std::uint8_t byte) {
  if (byte == esc::kEsc) {
    state_ = State::kEsc;
  } else if (byte == 0x00) {
    Emit(ExtendedKey(scan::kCtrl2));  // Ctrl-2 (Ctrl-@)
  } else if (byte == 0x7F) {
    Emit(CharKey(8));  // Backspace, whichever byte the terminal sends for it
  } else if (byte == '\n' && lineFeedIsEnter_) {
    Emit(CharKey('\r'));
  } else if (byte < 0x80 || rawCp437_) {
    Emit(CharKey(byte));
  } else {
    StartUtf8(byte, false);
  }
}

void KeyDecoder::AfterEsc(std::uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == esc::kEsc) {
    state_ = State::kEscEsc;
  } else if (byte >= 0x80) {
    if (rawCp437_) {
      EmitUnknown();  // Alt with a character beyond ASCII is no PC key
    } else {
      StartUtf8(byte, true);
    }
  } else {
    // Alt with a key: letters in either case give the letter key.
    std::uint8_t key = byte;
    if (key >= 'A' && key <= 'Z') key = static_cast<std::uint8_t>(key - 'A' + 'a');
    if (key == 0x08) key = 0x7F;
    EmitForm(std::string_view(reinterpret_cast<const char*>(&key), 1), kModAlt + 1);
  }
}

void KeyDecoder::StartUtf8(std::uint8_t lead, bool withAlt) {
  int need = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    codepoint_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    codepoint_ = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    codepoint_ = lead & 0x07;
  } else {
    EmitUnknown();  // a stray continuation byte or a byte UTF-8 never uses
    return;
  }
  state_ = State::kUtf8;
  alt_ = withAlt;
  utf8Need_ = need;
  utf8Length_ = need + 1;
}

void KeyDecoder::FinishUtf8() {
  char32_t cp = codepoint_;
  bool overlong = (utf8Length_ == 3 && cp < 0x800) || (utf8Length_ == 4 && cp < 0x10000);
  bool invalid = overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
  // Only characters beyond ASCII: a glyph of a control code typed as text
  // (a note, an arrow) must not act as that control key.
  std::optional<std::uint8_t> byte;
  if (!invalid && !alt_) byte = Cp437FromUnicode(cp);
  if (byte && *byte >= 0x80) {
    Emit(CharKey(*byte));
  } else {
    EmitUnknown();
  }
  ToGround();
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  auto params = ParseParams(body_);
  if (overlong_ || !params) {
    EmitUnknown();
    ToGround();
    return;
  }
  const std::vector<unsigned>& p = *params;
  std::string form = "[";
  unsigned modifier = 1;
  bool known = true;
  switch (final) {
    case '~':
      if (Param(p, 0) == 27 && p.size() == 3) {
        // xterm's modifyOtherKeys: ESC [ 27 ; m ; code ~ is the CSI u report.
        form += std::to_string(Param(p, 2)) + "u";
      } else {
        // A key report has a modifier at most; a third parameter makes no key.
        known = p.size() <= 2;
        form += std::to_string(Param(p, 0)) + "~";
      }
      modifier = Param(p, 1);
      break;
    case '^':  // rxvt: Ctrl, Shift, Ctrl-Shift with a ~ key
    case '$':
    case '@':
      known = p.size() == 1;
      form += std::to_string(Param(p, 0)) + "~";
      modifier = 1 + (final == '^' ? kModCtrl : final == '$' ? kModShift : kModCtrl | kModShift);
      break;
    case 'u':
      known = p.size() <= 2;
      form += std::to_string(Param(p, 0)) + "u";
      modifier = Param(p, 1);
      break;
    default:
      // Letter keys: the first parameter, if any, is the default 1.
      known = ((final >= 'A' && final <= 'Z') || (final >= 'a' && final <= 'z')) &&
              Param(p, 0) <= 1 && p.size() <= 2;
      form.push_back(static_cast<char>(final));
      modifier = Param(p, 1);
      break;
  }
  if (known) {
    EmitForm(form, modifier == 0 ? 1 : modifier);
  } else {
    EmitUnknown();
  }
  ToGround();
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
  auto params = ParseParams(body_);
  if (overlong_ || !params || params->size() > 2) {
    EmitUnknown();
    ToGround();
    return;
  }
  // ESC O 5 P and ESC O 1 ; 5 P both carry the modifier last.
  unsigned modifier = params->empty() ? 1 : params->back();
  std::string form = "O";
  form.push_back(static_cast<char>(final));
  EmitForm(form, modifier == 0 ? 1 : modifier);
  ToGround();
}

void KeyDecoder::EmitForm(std::string_view form, unsigned modifierParam) {
  const SequenceRow* row = FindSequence(form);
  if (row == nullptr || modifierParam < 1 || modifierParam > 16) {
    EmitUnknown();
    return;
  }
  unsigned modifiers = modifierParam - 1;
  if (alt_) modifiers |= kModAlt;
  std::optional<PcKey> key = KeyUnder(row->keys, modifiers);
  if (key) {
    Emit(*key);
  } else {
    EmitUnknown();
  }
}

}  // namespace yg
