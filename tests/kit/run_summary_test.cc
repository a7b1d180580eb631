/*
 * Checks how the text a run printed, together with a few facts about the day, comes down to one
 * line and a failed flag. Facts fills in what the tests have in common, each test adds what it is
 * about, and SummarizeRun gives the result. The last test covers PrintedLine, which looks for a
 * whole line in such a text.
 */
#include "kit/run_summary.h"

#include <gtest/gtest.h>

namespace yg {
namespace {

constexpr std::string_view kCopied =
    "Copying Screen from (ansi/) to (logon.ans) \r\n1 file copied\r\nCopy Complete\r\n\r\n";
// Differs from kCopied just by lacking the line "1 file copied", so swapping one for the other
// changes that fact alone.
constexpr std::string_view kNothing =
    "Copying Screen from (ansi/) to (logon.ans) \r\nCopy Complete\r\n\r\n";

// Leaves landed, kept, report and problems as RunFacts has them by default; a test sets those it
// needs.
RunFacts Facts(std::string_view text, bool scheduled) {
  RunFacts facts;
  facts.text = text;
  facts.day = "1992-12-22";
  facts.scheduled = scheduled;
  facts.logon = "logon.ans";
  return facts;
}

TEST(RunSummary, WhatTheDayCameTo) {
  RunFacts copied = Facts(kCopied, true);
  copied.landed = "greet3.ans";
  EXPECT_EQ(SummarizeRun(copied).line, "screen copied: greet3.ans");
  EXPECT_FALSE(SummarizeRun(copied).failed);
  copied.kept = "/b/logon.ans.everyday";
  EXPECT_EQ(SummarizeRun(copied).line,
            "screen copied: greet3.ans (the everyday screen kept first in /b/logon.ans.everyday)");
  // On a day outside the schedule, copying nothing is a normal result; the next test has the same
  // text fail on a scheduled day.
  EXPECT_EQ(SummarizeRun(Facts(kNothing, false)).line, "nothing copied");
  // Here landed is not set: the copy was reported, but no greeting was recognised in the logon
  // file, and the line says so.
  EXPECT_EQ(SummarizeRun(Facts(kCopied, true)).line,
            "screen copied, but logon.ans holds none of greet1.ans to greet7.ans");
}

TEST(RunSummary, AFailedDaySaysWhy) {
  struct Case {
    std::string text;
    bool scheduled;
    std::optional<std::string> report;
    int problems;
    std::string line;
  };
  const std::string report = "File not found in module RERE     at address 1234:0042";
  // The text of kNothing appears twice, failing once for the schedule and once for the
  // configuration's problems. A refusal on a scheduled day is named itself, in place of the
  // missing "1 file copied". A report is enough for a failure even when the text is empty, and so
  // is a text without Copy Complete on an unscheduled day.
  const Case cases[] = {
      {std::string(kNothing),
       true,
       {},
       0,
       "FAILED: 1992-12-22 is a day of the schedule, but the run printed no \"1 file copied\""},
      {"Cannot copy ansigreet3.ans: No such file or directory\r\nCopy Complete\r\n",
       true,
       {},
       0,
       "FAILED: Cannot copy ansigreet3.ans: No such file or directory"},
      {"Copy needs a source and a destination\r\nCopy Complete\r\n",
       true,
       {},
       0,
       "FAILED: Copy needs a source and a destination"},
      {"Reading ...\r\n" + report + "\r\n", false, report, 0, "FAILED: " + report},
      {"", false, report, 0, "FAILED: " + report},
      {"Copying Screen\r\n", false, {}, 0, "FAILED: the run ended before Copy Complete"},
      {std::string(kNothing),
       false,
       {},
       2,
       "FAILED: 2 problem(s) in the configuration; nothing copied"},
      // A name that only looks like a refusal is none.
      {"Copying Screen from (Cannot copy) to (x) \r\nCopy Complete\r\n",
       false,
       {},
       0,
       "nothing copied"},
  };
  for (const Case& c : cases) {
    RunFacts facts = Facts(c.text, c.scheduled);
    facts.report = c.report;
    facts.problems = c.problems;
    const RunSummary summary = SummarizeRun(facts);
    EXPECT_EQ(summary.line, c.line) << c.text;
    // Ties the flag to the wording, so the last row, which is no failure, also proves that the
    // flag stays false.
    EXPECT_EQ(summary.failed, c.line.starts_with("FAILED: ")) << c.text;
  }
}

// A run that printed two failure lines ended with the first: the FAILED line
// names that one, whichever kind each is.
TEST(RunSummary, OfTwoFailureLinesTheFirstIsNamed) {
  const std::string notFound = "File not found in module RERE     at address 1234:0042";
  const std::string diskFull = "Disk full in module RERE     at address 0001:0002";
  const std::string refusal = "Cannot copy ansigreet3.ans: No such file or directory";
  struct Case {
    const char* what;
    std::string text;
    std::string first;
  } cases[] = {
      {"two reports", "Reading .\r\n" + notFound + "\r\n\r\n" + diskFull + "\r\n", notFound},
      {"a refusal, then a report", refusal + "\r\nCopy Complete\r\n" + notFound + "\r\n", refusal},
      {"a report, then a refusal", notFound + "\r\n" + refusal + "\r\n", notFound},
      {"two refusals", refusal + "\r\nCopy needs a source and a destination\r\n", refusal},
  };
  for (const Case& c : cases) {
    RunFacts facts = Facts(c.text, true);
    // The report is set wherever notFound occurs, even after a refusal. In the second row it is
    // therefore present, yet the refusal must be named, so the order in the text decides and not
    // the mere presence of a report.
    facts.report =
        c.text.find(notFound) != std::string::npos ? std::optional(notFound) : std::nullopt;
    EXPECT_EQ(SummarizeRun(facts).line, "FAILED: " + c.first) << c.what;
  }
}

TEST(RunSummary, APrintedLineIsAWholeLine) {
  // A match must begin at the start of the text or after a line feed, and finish at a CR LF or the
  // end of the text. The last two checks contain the words, but with something before or after
  // them on the same line.
  EXPECT_TRUE(PrintedLine("x\r\n1 file copied\r\n", "1 file copied"));
  EXPECT_TRUE(PrintedLine("1 file copied", "1 file copied"));
  EXPECT_TRUE(PrintedLine("a command's line\nCopy Complete\r\n", "Copy Complete"));
  EXPECT_FALSE(PrintedLine("x1 file copied\r\n", "1 file copied"));
  EXPECT_FALSE(PrintedLine("1 file copied twice\r\n", "1 file copied"));
}

}  // namespace
}  // namespace yg
