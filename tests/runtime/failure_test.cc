#include "runtime/failure.h"

#include <gtest/gtest.h>

#include <source_location>

namespace yg {
namespace {

Failure Caught(const std::source_location& where) {
  try {
    Raise(kIllegalFunctionCall, where);
  } catch (const Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "Raise returned";
  return Failure(0, Place{});
}

// The report's address names the failing call: its line as the offset, and a
// segment that is the same for every call in one source file.
TEST(FailureTest, RaiseCarriesTheCodeAndThePlaceOfTheCall) {
  const std::source_location here = std::source_location::current();
  const Failure failure = Caught(here);
  EXPECT_EQ(failure.code(), kIllegalFunctionCall);
  EXPECT_EQ(failure.place().offset, here.line());
  const std::source_location later = std::source_location::current();
  EXPECT_EQ(Caught(later).place().segment, failure.place().segment);
  EXPECT_NE(Caught(later).place(), failure.place()) << "two lines, two addresses";
}

}  // namespace
}  // namespace yg
