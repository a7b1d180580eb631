/*
 * Builds a verdict's line and takes it apart again: FailedLine puts the mark on and Reason cuts it
 * off, so FailedIn can set a context before the reason without doubling the mark.
 */
#include "kit/day_verdict.h"

#include <utility>

namespace yg {
namespace {

constexpr std::string_view kFailedMark = "FAILED: ";

}  // namespace

std::string FailedLine(std::string_view why) {
  return std::string(kFailedMark) + std::string(why);
}

DayVerdict DayVerdict::Done(std::string words) {
  return DayVerdict{false, std::move(words)};
}

DayVerdict DayVerdict::Failed(std::string_view why) {
  return DayVerdict{true, FailedLine(why)};
}

std::string DayVerdict::Reason() const {
  // The mark is cut by length, not looked for: a verdict with failed set must have a line that
  // FailedLine made.
  return failed ? line.substr(kFailedMark.size()) : line;
}

DayVerdict DayVerdict::FailedIn(std::string_view what) const {
  if (!failed) return *this;
  return Failed(std::string(what) + ": " + Reason());
}

}  // namespace yg
