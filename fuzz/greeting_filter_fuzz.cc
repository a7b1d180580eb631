// Greetings of any bytes through the preview's filter: what comes out is valid
// UTF-8 with no C1 control, holds no ESC but at the start of a kept sequence in
// its normal form and no other control but CR and LF, ends with the colours
// reset, and is at most three bytes for each byte of the greeting and the reset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/greeting_filter.h"
#include "support/greeting_output_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view greeting(reinterpret_cast<const char*>(data), size);
  const std::string out = yg::GreetingForTerminal(greeting);
  if (!yg::testing::GreetingOutputFault(out).empty()) __builtin_trap();
  if (out.size() > 3 * size + 4) __builtin_trap();
  // Nothing is kept from one call to the next.
  if (yg::GreetingForTerminal(greeting) != out) __builtin_trap();
  return 0;
}
