// Prints today's date text as the program makes it (DateText), one line a
// call: once, or with "twice" a second and a half apart. The date tests run it
// under libfaketime, which only a process that starts with it can take.
#include <cstdio>
#include <cstring>

#include "clock/date.h"
#include "clock/whole_sleep.h"
#include "text/text.h"

int main(int argc, char** argv) {
  const bool twice = argc > 1 && std::strcmp(argv[1], "twice") == 0;
  yg::TextStore store;
  for (int call = 0; call < (twice ? 2 : 1); ++call) {
    if (call > 0) yg::SleepWhole(timespec{1, 500'000'000});
    const yg::TempText today = yg::DateText(store);
    std::printf("%.*s\n", static_cast<int>(today.size()), today.bytes().data());
  }
  return 0;
}
