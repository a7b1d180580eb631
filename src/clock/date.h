// The local date as the 10-byte text mm-dd-yyyy.
#pragma once

#include <ctime>
#include <source_location>
#include <string>

#include "text/text.h"

namespace yg {

// The date text of a broken-down local time: the month and day as two digits,
// then the century (19 below 2000, 20 from 2000 on) and the year's last two digits.
std::string DateTextOf(const std::tm& date);

// Today's date text, looked up afresh on every call.
TempText DateText(TextStore& store,
                  const std::source_location& where = std::source_location::current());

}  // namespace yg
