// Terminal input to PC keys. Pure: it is given the bytes as they come and told
// when a wait for more bytes has run out; it never reads a clock itself.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "keyboard/pc_key.h"

namespace yg {

// One key press consumed whole: a PC key, or (known false) a sequence or
// character that stands for no PC key and is dropped by everyone but a wait
// for any key.
struct KeyEvent {
  bool known = false;
  PcKey key;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  // A lone Esc is told from the start of a sequence by this wait.
  static constexpr int kEscWaitMs = 50;
  // A sequence already begun gets longer before it is given up.
  static constexpr int kSequenceWaitMs = 500;

  // With rawCp437 the terminal sends code page 437 bytes as they are;
  // otherwise bytes from 128 on are UTF-8. With lineFeedIsEnter an LF is the
  // Enter key, as a terminal that sends whole lines (an Emacs shell buffer)
  // ends them; otherwise it is Ctrl-J.
  explicit KeyDecoder(bool rawCp437 = false, bool lineFeedIsEnter = false)
      : rawCp437_(rawCp437), lineFeedIsEnter_(lineFeedIsEnter) {}

  void Feed(std::string_view bytes);
  // How long to wait for the next byte before calling TimedOut; none when no
  // key press is half received.
  std::optional<int> WaitMs() const;
  // The wait of WaitMs passed without a byte: what was pending is settled.
  void TimedOut();

  bool HasEvent() const { return !events_.empty(); }
  const KeyEvent& PeekEvent() const { return events_.front(); }
  KeyEvent TakeEvent();
  // Drops the finished events and the half-received press.
  void Reset();

 private:
  enum class State : std::uint8_t { kGround, kEsc, kEscEsc, kCsi, kCsiBracket, kSs3, kUtf8 };

  // One byte, by the state it meets.
  void Step(std::uint8_t byte);
  void Ground(std::uint8_t byte);
  void AfterEsc(std::uint8_t byte);
  void AfterEscEsc(std::uint8_t byte);
  void InCsi(std::uint8_t byte);
  void InCsiBracket(std::uint8_t byte);
  void InSs3(std::uint8_t byte);
  void InUtf8(std::uint8_t byte);
  // The press half received is no key; the byte that ended it starts anew.
  void GiveUp(std::uint8_t byte);
  // A byte of a sequence's body, or the mark that it outgrew every known one.
  void AddToBody(std::uint8_t byte);
  void StartUtf8(std::uint8_t lead, bool withAlt);
  void FinishUtf8();
  void FinishCsi(std::uint8_t final);
  void FinishSs3(std::uint8_t final);
  // Looks the form up with the modifier parameter (1 for none) and Alt if the
  // sequence came after an extra ESC.
  void EmitForm(std::string_view form, unsigned modifierParam);
  void Emit(PcKey key) { events_.push_back({true, key}); }
  void EmitUnknown() { events_.push_back({false, {}}); }
  void ToGround();

  bool rawCp437_;
  bool lineFeedIsEnter_;
  State state_ = State::kGround;
  bool alt_ = false;       // the sequence came after an extra ESC
  std::string body_;       // bytes between the introducer and the final byte
  bool overlong_ = false;  // the body outgrew what any known sequence holds
  char32_t codepoint_ = 0;
  int utf8Need_ = 0;
  int utf8Length_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace yg
