// The day a kit command works with: today as the clock has it, and the day the
// install run takes for today (the same, or with --every-year the same month,
// day and time of day of 1992, the year of the program's schedule).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace yg {

struct KitDay {
  std::tm today{};
  std::tm runAs{};
  bool everyYear = false;
};

KitDay DayOf(const std::tm& today, bool everyYear);
// The same month, day and time of day in 1992 (a leap year: 29 February is one).
std::tm In1992(const std::tm& day);

// YYYY-MM-DD, HH:MM:SS and the zone's offset as +HHMM.
std::string IsoDate(const std::tm& t);
std::string IsoTime(const std::tm& t);
std::string IsoZone(const std::tm& t);

// A day given as YYYY-MM-DD, at noon; nothing for a text that is no day of the
// calendar.
std::optional<std::tm> ParseIsoDate(std::string_view text);

// Whether the run brings a greeting on this day: it is one of the schedule's.
bool IsScheduled(const std::tm& day);

// Whether the season is near or here: 1 November to 25 December, any year.
// A fault of the configuration fails these days, so that the operator hears
// of it in time, and is only logged on the others.
bool IsSeasonNear(const std::tm& day);

}  // namespace yg
