#include "clock/date.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

namespace yg {
namespace {

std::tm Date(int year, int month, int day) {
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  return date;
}

TEST(DateText, MonthDayYearWithLeadingZeros) {
  struct Case {
    int year, month, day;
    const char* text;
  } cases[] = {
      {1992, 12, 1, "12-01-1992"},
      {2000, 1, 5, "01-05-2000"},
      {1992, 11, 29, "11-29-1992"},
      {1999, 12, 31, "12-31-1999"},
      {2024, 2, 29, "02-29-2024"},
      {1980, 1, 1, "01-01-1980"},
      {2099, 9, 9, "09-09-2099"},
      // The century is 19 or 20 and nothing else: 2100 reads as 2000.
      {2100, 1, 1, "01-01-2000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTextOf(Date(c.year, c.month, c.day)), c.text);
  }
}

// Sets the time zone for one test and puts the old one back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old, hadOld_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(DateText, TakesTheLocalDate) {
  std::tm utc = Date(1992, 12, 1);
  utc.tm_hour = 20;
  const std::time_t evening = timegm(&utc);  // 20:00 on 1 December in Greenwich
  {
    TimeZone zone("UTC0");
    EXPECT_EQ(DateTextAt(evening), "12-01-1992");
  }
  {
    TimeZone zone("EAST-10");  // ten hours ahead: already the next morning
    EXPECT_EQ(DateTextAt(evening), "12-02-1992");
  }
  {
    TimeZone zone("WEST+10");
    EXPECT_EQ(DateTextAt(evening), "12-01-1992");
  }
  {
    // Either side of local midnight.
    TimeZone zone("UTC0");
    std::tm last = Date(1992, 12, 5);
    last.tm_hour = 23;
    last.tm_min = 59;
    last.tm_sec = 59;
    const std::time_t beforeMidnight = timegm(&last);
    EXPECT_EQ(DateTextAt(beforeMidnight), "12-05-1992");
    EXPECT_EQ(DateTextAt(beforeMidnight + 1), "12-06-1992");
    std::tm newYear = Date(1999, 12, 31);
    newYear.tm_hour = 23;
    newYear.tm_min = 59;
    newYear.tm_sec = 59;
    EXPECT_EQ(DateTextAt(timegm(&newYear) + 1), "01-01-2000");
  }
}

TEST(DateText, PastTheYear2038) {
  // A 32-bit time_t ends at 03:14:07 UTC on 19 January 2038.
  TimeZone zone("UTC0");
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  } cases[] = {
      {2038, 1, 19, 3, 14, 7, "01-19-2038"},
      {2038, 1, 19, 3, 14, 8, "01-19-2038"},
      {2040, 12, 22, 12, 0, 0, "12-22-2040"},
  };
  for (const Case& c : cases) {
    std::tm utc = Date(c.year, c.month, c.day);
    utc.tm_hour = c.hour;
    utc.tm_min = c.minute;
    utc.tm_sec = c.second;
    EXPECT_EQ(DateTextAt(timegm(&utc)), c.text) << c.year << " " << c.hour << ":" << c.second;
  }
}

TEST(DateText, IsTodayEveryCall) {
  TextStore store;
  const std::string before = DateTextAt(std::time(nullptr));
  Text today = DateText(store);
  const std::string after = DateTextAt(std::time(nullptr));
  EXPECT_TRUE(today.bytes() == before || today.bytes() == after) << today.bytes();
  EXPECT_EQ(today.size(), 10u);
  EXPECT_EQ(store.used(), 10u);
}

}  // namespace
}  // namespace yg
