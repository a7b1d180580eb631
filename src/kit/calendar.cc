/*
 * Converts the clock's std::tm into the day the run works with, writes dates, times and zone
 * offsets as text, and reads a date back. std::tm counts years from 1900 and months from 0, so the
 * calendar's own numbers appear only where text is written or read. ParseIsoDate checks the shape,
 * then the digits, then the ranges, so that each step can rely on the one before.
 */
#include "kit/calendar.h"

#include <cstdio>
#include <cstdlib>

#include "kit/greetings.h"

namespace yg {
namespace {

constexpr int k1992 = 1992 - 1900;

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Digits only, exactly `count` of them.
std::optional<int> Number(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  // The length is not checked here: the caller must have made sure that at + count lies within the
  // text.
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

KitDay DayOf(const std::tm& today, bool everyYear) {
  return KitDay{today, everyYear ? In1992(today) : today, everyYear};
}

std::tm In1992(const std::tm& day) {
  // Only the year changes, so the weekday stays that of the original year.
  std::tm t = day;
  t.tm_year = k1992;
  return t;
}

std::string IsoDate(const std::tm& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string IsoTime(const std::tm& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string IsoZone(const std::tm& t) {
  const long offset = t.tm_gmtoff;
  // The sign is written apart, and the remainder by 6000 minutes holds the hours to two digits. An
  // offset of -12600 seconds makes 210 minutes, written -0330.
  const long minutes = std::labs(offset) / 60 % (100 * 60);
  char text[48];
  std::snprintf(text, sizeof text, "%c%02ld%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::optional<std::tm> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = Number(text, 0, 4);
  const auto month = Number(text, 5, 2);
  const auto day = Number(text, 8, 2);
  // The month's range is tested before DaysIn, which indexes its table with month - 1. 1900-02-29
  // is refused, as 1900 is no leap year.
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 ||
      *day > DaysIn(*year, *month)) {
    return std::nullopt;
  }
  // The weekday and the day of the year stay 0: nothing here works them out.
  std::tm t{};
  t.tm_year = *year - 1900;
  t.tm_mon = *month - 1;
  t.tm_mday = *day;
  t.tm_hour = 12;
  return t;
}

bool IsSeasonNear(const std::tm& day) {
  // Month and day as one number in calendar order, so 25 December is 1225 and a single range test
  // does.
  const int monthDay = (day.tm_mon + 1) * 100 + day.tm_mday;
  return monthDay >= 1101 && monthDay <= 1225;
}

bool IsScheduled(const std::tm& day) {
  return !ScreenOfDay(day).empty();
}

}  // namespace yg
