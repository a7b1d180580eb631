/*
 * Calendar days are built as std::tm values and checked through the functions that map a day to
 * 1992, print it, parse it and test it against the schedule.
 */
#include "kit/calendar.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

// std::tm counts years from 1900 and months from 0, so 2026-12-22 is stored as 126, 11, 22. The
// offset is in seconds east of UTC.
std::tm At(int year, int month, int day, int hour = 0, int minute = 5, long offset = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_gmtoff = offset;
  return t;
}

TEST(KitDay, EveryYearTakesTheSameDayAndTimeOf1992) {
  const KitDay day = DayOf(At(2026, 12, 22, 0, 5, 3600), true);
  EXPECT_EQ(IsoDate(day.today), "2026-12-22");
  EXPECT_EQ(IsoDate(day.runAs), "1992-12-22");
  EXPECT_EQ(IsoTime(day.runAs), "00:05:00");
  EXPECT_EQ(IsoZone(day.runAs), "+0100");
  // 1992 is a leap year, so 29 February has a day to map to.
  EXPECT_EQ(IsoDate(DayOf(At(2028, 2, 29), true).runAs), "1992-02-29");
  EXPECT_EQ(IsoDate(DayOf(At(2026, 12, 22), false).runAs), "2026-12-22");
  EXPECT_EQ(IsoZone(At(2026, 1, 1, 0, 0, -(5 * 3600 + 30 * 60))), "-0530");
}

TEST(KitDay, OnlyDaysOfTheCalendarAreRead) {
  struct Case {
    const char* text;
    bool day;
  };
  // Lengths, separators and digits are strict: "+992" has four characters but is no year.
  for (const Case& c :
       {Case{"1992-12-22", true}, Case{"2028-02-29", true}, Case{"2026-02-29", false},
        Case{"2026-02-30", false}, Case{"1992-13-01", false}, Case{"1992-12-1", false},
        Case{"1992-12-001", false}, Case{"1992/12/22", false}, Case{"", false},
        Case{"+992-12-22", false}, Case{"1992-04-31", false}}) {
    EXPECT_EQ(ParseIsoDate(c.text).has_value(), c.day) << c.text;
  }
  EXPECT_EQ(IsoDate(*ParseIsoDate("2031-11-29")), "2031-11-29");
}

TEST(KitDay, TheScheduleRunsFrom29NovemberTo25December1992) {
  EXPECT_FALSE(IsScheduled(At(1992, 11, 28)));
  EXPECT_TRUE(IsScheduled(At(1992, 11, 29)));
  EXPECT_TRUE(IsScheduled(At(1992, 12, 1)));
  EXPECT_TRUE(IsScheduled(At(1992, 12, 25)));
  EXPECT_FALSE(IsScheduled(At(1992, 12, 26)));
  // The day alone is not enough: 22 December counts only in 1992.
  EXPECT_FALSE(IsScheduled(At(2026, 12, 22)));
}

}  // namespace
}  // namespace yg
