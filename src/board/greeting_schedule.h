// The days a board shows a greeting on, and which of its screens each day's
// copy takes.
#pragma once

#include <array>
#include <string_view>

namespace yg {

struct GreetingDay {
  std::string_view date;        // as DateText gives it
  std::string_view screenFile;  // with the blank that ends the source in the command
};

// Every day from 29 November to 25 December 1992, the seven screens in turn.
extern const std::array<GreetingDay, 27> kGreetingSchedule;

}  // namespace yg
