// Greetings of any bytes through the preview's filter: what comes out is valid
// UTF-8 with no C1 control, holds no ESC but at the start of a kept sequence in
// its normal form and no other control but CR and LF, ends with the colours
// reset, and is at most three bytes for each byte of the greeting and the reset.
// Framed for the terminal (kit/picture_frame), it keeps that form, and what puts
// the cursor below it is new lines, CR or a move up or across.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/preview_greeting_filter.h"
#include "kit/preview_picture_frame.h"
#include "support/greeting_output_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view greeting(reinterpret_cast<const char*>(data), size);
  const std::string out = yg::GreetingForTerminal(greeting);
  if (!yg::testing::GreetingOutputFault(out).empty()) __builtin_trap();
  if (out.size() > 3 * size + 4) __builtin_trap();
  // Nothing is kept from one call to the next.
  if (yg::GreetingForTerminal(greeting) != out) __builtin_trap();
  const yg::FramedPicture framed = yg::FramePicture(out);
  if (!yg::testing::GreetingOutputFault(framed.picture).empty()) __builtin_trap();
  // A move of a few bytes becomes at most 24 new lines and a column.
  if (framed.picture.size() > 10 * out.size() + 32) __builtin_trap();
  if (framed.below.size() > 32) __builtin_trap();
  if (framed.below.find_first_not_of("\n\r\x1b[0123456789AG") != std::string::npos)
    __builtin_trap();
  return 0;
}
