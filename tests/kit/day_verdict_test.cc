#include "kit/day_verdict.h"

#include <gtest/gtest.h>

#include <string>

namespace yg {
namespace {

// The lines a day leaves in the log: a failed one alone carries the mark,
// and a failure told as the cause of another keeps its own why after it.
TEST(DayVerdict, TheLineOfADoneOrAFailedDay) {
  struct Case {
    const char* what;
    DayVerdict verdict;
    bool failed;
    std::string line;
    std::string reason;
  } cases[] = {
      {"done", DayVerdict::Done("screen copied: greet3.ans"), false, "screen copied: greet3.ans",
       "screen copied: greet3.ans"},
      {"nothing to do", DayVerdict::Done(""), false, "", ""},
      {"failed", DayVerdict::Failed("nothing done: locked"), true, "FAILED: nothing done: locked",
       "nothing done: locked"},
      {"failed as a cause",
       DayVerdict::Failed("logon.ans holds greet3.ans")
           .FailedIn("the everyday screen cannot be kept"),
       true, "FAILED: the everyday screen cannot be kept: logon.ans holds greet3.ans",
       "the everyday screen cannot be kept: logon.ans holds greet3.ans"},
      {"done, in a step that could have failed",
       DayVerdict::Done("kept a copy").FailedIn("the everyday screen cannot be kept"), false,
       "kept a copy", "kept a copy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.verdict.failed, c.failed) << c.what;
    EXPECT_EQ(c.verdict.line, c.line) << c.what;
    EXPECT_EQ(c.verdict.Reason(), c.reason) << c.what;
  }
  EXPECT_EQ(FailedLine("the log yulegram.log cannot be written: Read-only file system"),
            "FAILED: the log yulegram.log cannot be written: Read-only file system");
}

}  // namespace
}  // namespace yg
