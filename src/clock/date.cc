/*
 * Builds the date text digit by digit, without the locale, so that it can be compared byte for
 * byte with the schedule.
 */
#include "clock/date.h"

#include "clock/local_clock.h"

namespace yg {
namespace {

void PutTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string DateTextOf(const std::tm& date) {
  const int year = date.tm_year + 1900;
  std::string text;
  text.reserve(10);
  PutTwoDigits(text, date.tm_mon + 1);
  text += '-';
  PutTwoDigits(text, date.tm_mday);
  text += '-';
  text += year < 2000 ? "19" : "20";
  // Adding 100 keeps a negative remainder out of the digits: -5 becomes 95.
  PutTwoDigits(text, (year % 100 + 100) % 100);
  return text;
}

TempText DateText(TextStore& store, const std::source_location& where) {
  return TempText::Make(store, DateTextOf(LocalNow()), where);
}

}  // namespace yg
