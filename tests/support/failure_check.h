// Runs a service call and tells which error number it raised (0 for none).
#pragma once

#include <cstdint>
#include <source_location>

#include "runtime/failure.h"

namespace yg::testing {

template <class Call>
std::uint16_t ErrorOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code();
  }
  return 0;
}

template <class Call>
Place PlaceOfFailure(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.place();
  }
  return Place{};
}

}  // namespace yg::testing
