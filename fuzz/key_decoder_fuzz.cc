// Terminal input of any kind: the decoder must settle everything into whole key
// presses, never hang half-way after its wait, and give only keys a PC has.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keyboard/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the waits run out: after a byte whose low bits
  // match it. The rest is what the terminal sent, in reads split the same way.
  const std::uint8_t timeoutMark = data[0] & 0x0F;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  yg::KeyDecoder decoder((data[0] & 0x80) != 0);
  std::size_t events = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if ((static_cast<std::uint8_t>(input[i]) & 0x0F) != timeoutMark && i + 1 != input.size()) {
      continue;
    }
    decoder.Feed(input.substr(start, i + 1 - start));
    start = i + 1;
    if (decoder.WaitMs()) {
      int wait = *decoder.WaitMs();
      if (wait != yg::KeyDecoder::kEscWaitMs && wait != yg::KeyDecoder::kSequenceWaitMs) {
        __builtin_trap();
      }
      decoder.TimedOut();
    }
    if (decoder.WaitMs()) __builtin_trap();  // a wait that ran out settles everything
    while (decoder.HasEvent()) {
      yg::KeyEvent event = decoder.TakeEvent();
      ++events;
      if (!event.known && (event.key.code != 0 || event.key.scan != 0)) __builtin_trap();
      // A character key carries no scan code.
      if (event.known && event.key.code != 0 && event.key.scan != 0) __builtin_trap();
    }
  }
  // At most one press per byte, and two Esc keys for the ESC ESC pair.
  if (events > input.size() + 1) __builtin_trap();
  return 0;
}
