/*
 * Judges a finished run from the text it printed and the facts of its day. A failure or refusal
 * line settles the verdict first, then a missing completion line, then a scheduled day without a
 * copy. Only a run that passes these gets its outcome worded, with faults of the configuration
 * weighed last.
 */
#include "kit/run_summary.h"

#include "board/copy_words.h"

namespace yg {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::optional<std::string> RunFailure(std::string_view text,
                                      const std::optional<std::string>& report) {
  while (!text.empty()) {
    const std::size_t end = text.find(kLineEnd);
    const std::string_view line = text.substr(0, end);
    // The earliest match wins, so a refusal printed before the report is the one returned.
    if ((report && line == *report) || IsRefusalReport(line)) return std::string(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + kLineEnd.size());
  }
  return report;
}

bool PrintedLine(std::string_view text, std::string_view line) {
  std::size_t at = 0;
  while ((at = text.find(line, at)) != std::string_view::npos) {
    // The program's own lines end in CR LF; what a command printed before one
    // of them may end in LF alone, as Unix programs end their lines.
    const bool starts = at == 0 || text[at - 1] == '\n';
    const std::size_t after = at + line.size();
    // LF alone does not end the line here: "X\n" is no match for "X", while "X\r\n" and a final
    // "X" are.
    const bool ends = after == text.size() || text.substr(after, kLineEnd.size()) == kLineEnd;
    if (starts && ends) return true;
    // Moves on by one byte, not by the line's length, so that a match overlapping a rejected one
    // is still found.
    ++at;
  }
  return false;
}

RunSummary SummarizeRun(const RunFacts& facts) {
  if (auto failure = RunFailure(facts.text, facts.report)) return RunSummary::Failed(*failure);
  if (!PrintedLine(facts.text, kCopyCompleteLine)) {
    return RunSummary::Failed("the run ended before " + std::string(kCopyCompleteLine));
  }
  std::string landed;
  // On a day outside the schedule, copying nothing is a normal outcome and not a failure.
  if (!PrintedLine(facts.text, kOneFileCopied)) {
    if (facts.scheduled) {
      return RunSummary::Failed(facts.day + " is a day of the schedule, but the run printed no \"" +
                                std::string(kOneFileCopied) + "\"");
    }
    landed = "nothing copied";
  } else if (facts.landed) {
    landed = "screen copied: " + *facts.landed;
  } else {
    landed = "screen copied, but " + facts.logon + " holds none of greet1.ans to greet7.ans";
  }
  if (!facts.kept.empty()) landed += " (the everyday screen kept first in " + facts.kept + ")";
  if (!facts.putBack.empty()) landed += "; " + facts.putBack;
  if (facts.problems == 0) return RunSummary::Done(landed);
  const std::string problems = std::to_string(facts.problems) + " problem(s) in the configuration";
  if (facts.problemsFail) return RunSummary::Failed(problems + "; " + landed);
  return RunSummary::Done(landed + " (" + problems + ")");
}

}  // namespace yg
