#include "clock/date.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The program reads the clock through the C library's original calls
// (local_clock.cc): of 32 bits where a long has 32, and then it fails past
// 03:14:07 UTC on 19 January 2038 and reads as the last second of 1969.
constexpr bool kClockOf32Bits = sizeof(long) == 4;

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc = Date(year, month, day);
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return timegm(&utc);
}

// What the program's own date path (support/date_probe.cc) prints, a line a
// call, in a run whose clock libfaketime starts at `when` in time zone `zone`.
std::string ProgramDate(std::time_t when, const char* zone, const char* calls = "once") {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const std::string seconds = std::to_string(when);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("TZ", zone, 1);
    setenv("FAKETIME_FMT", "%s", 1);  // the start as seconds: an instant, not a local time
    const std::string emulator = YULEGRAM_EMULATOR;
    if (emulator.empty()) {
      execl("/bin/bash", "bash", YULEGRAM_AT_TIME, "--for", YULEGRAM_DATE_PROBE, seconds.c_str(),
            YULEGRAM_DATE_PROBE, calls, static_cast<char*>(nullptr));
    } else {
      execl("/bin/bash", "bash", YULEGRAM_AT_TIME, "--for", YULEGRAM_DATE_PROBE, seconds.c_str(),
            emulator.c_str(), YULEGRAM_DATE_PROBE, calls, static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << printed;
  return printed;
}

TEST(DateText, TakesTheLocalDate) {
  const std::time_t evening = Utc(1992, 12, 1, 20, 0, 0);  // 20:00 on 1 December in Greenwich
  const std::time_t lastSecond = Utc(1992, 12, 5, 23, 59, 59);
  struct Case {
    std::time_t when;
    const char* zone;
    const char* text;
  } cases[] = {
      {evening, "UTC0", "12-01-1992\n"},
      {evening, "EAST-10", "12-02-1992\n"},  // ten hours ahead: already the next morning
      {evening, "WEST+10", "12-01-1992\n"},
      {lastSecond, "UTC0", "12-05-1992\n"},  // either side of local midnight
      {lastSecond + 1, "UTC0", "12-06-1992\n"},
      {Utc(2000, 1, 1, 0, 0, 0), "UTC0", "01-01-2000\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramDate(c.when, c.zone), c.text) << c.when << " " << c.zone;
  }
}

TEST(DateText, PastTheYear2038) {
  const auto pastThe32Bits = [](const char* text) {
    return kClockOf32Bits ? "12-31-1969\n" : text;
  };
  struct Case {
    std::time_t when;
    const char* text;
  } cases[] = {
      {Utc(2038, 1, 19, 3, 14, 7), "01-19-2038\n"},
      {Utc(2038, 1, 19, 3, 14, 8), pastThe32Bits("01-19-2038\n")},
      {Utc(2040, 12, 22, 12, 0, 0), pastThe32Bits("12-22-2040\n")},
      {Utc(2100, 12, 22, 12, 0, 0), pastThe32Bits("12-22-2000\n")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramDate(c.when, "UTC0"), c.text) << c.when;
  }
}

TEST(DateText, IsTodayEveryCall) {
  // The clock crosses midnight between the two calls.
  EXPECT_EQ(ProgramDate(Utc(1992, 12, 24, 23, 59, 59), "UTC0", "twice"),
            "12-24-1992\n12-25-1992\n");
  TextStore store;
  Text today = DateText(store);
  EXPECT_EQ(today.size(), 10u);
  EXPECT_EQ(store.used(), 10u);
}

}  // namespace
}  // namespace yg
