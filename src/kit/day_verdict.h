// What a kit command's day, or a step of it, came to: the line it leaves in
// the log and whether it failed. A failed line starts with the mark that the
// operator and cron's mail look for, and nothing else makes it.
#pragma once

#include <string>
#include <string_view>

namespace yg {

// A failed day's line: the mark, then why.
std::string FailedLine(std::string_view why);

struct DayVerdict {
  bool failed = false;
  std::string line;  // "screen copied: greet3.ans", "nothing copied", "FAILED: ..."

  static DayVerdict Done(std::string words);
  static DayVerdict Failed(std::string_view why);
  // The line without the mark: why it failed, or what it did.
  std::string Reason() const;
  // A failure told as the reason that `what` was not done ("FAILED: what:
  // why"); one that did not fail as it is.
  DayVerdict FailedIn(std::string_view what) const;
};

}  // namespace yg
