/*
 * Interrupts a 60 ms pause with a timer signal every 5 ms and checks on the monotonic clock that
 * the pause still lasts its full length.
 */
#include "clock/whole_sleep.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

namespace yg {
namespace {

int alarms = 0;
void CountAlarm(int) {
  ++alarms;
}

TEST(SleepWhole, AHandledSignalDoesNotCutThePauseShort) {
  // A window resized during the prompt's pause runs a handler; the pause goes on.
  struct sigaction counting {};
  counting.sa_handler = CountAlarm;
  sigemptyset(&counting.sa_mask);
  counting.sa_flags = SA_RESTART;
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &counting, &old), 0);
  itimerval every5ms{{0, 5000}, {0, 5000}};
  itimerval stopped{};
  alarms = 0;
  timespec before{};
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  ASSERT_EQ(setitimer(ITIMER_REAL, &every5ms, nullptr), 0);
  SleepWhole(timespec{0, 60'000'000});
  // The timer has to stop before the old SIGALRM action returns: by default that signal ends the
  // process.
  setitimer(ITIMER_REAL, &stopped, nullptr);
  clock_gettime(CLOCK_MONOTONIC, &after);
  sigaction(SIGALRM, &old, nullptr);
  const long elapsedMs =
      (after.tv_sec - before.tv_sec) * 1000L + (after.tv_nsec - before.tv_nsec) / 1'000'000L;
  // Without at least one alarm the pause was never interrupted and the time proves nothing.
  EXPECT_GE(alarms, 1);
  EXPECT_GE(elapsedMs, 60);
}

}  // namespace
}  // namespace yg
