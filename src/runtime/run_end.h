// The end of every run: RequestEnd and RequestBreak unwind to one place in main,
// as failures do, and RunEnd finishes the run there (EndProgram, BreakEnd or the
// report of FatalError) through EndTail.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/failure.h"

namespace yg {

// Thrown to end the run without a report: endCode 0 for RequestEnd, kBreakCode
// for RequestBreak. The thrower has done what must come before (for Break, the
// editor's tail written again).
class EndRequest : public std::exception {
 public:
  explicit EndRequest(std::uint16_t endCode) : endCode_(endCode) {}
  std::uint16_t endCode() const { return endCode_; }
  const char* what() const noexcept override { return "yulegram end"; }

 private:
  std::uint16_t endCode_;
};

[[noreturn]] inline void RequestEnd() {
  throw EndRequest(0);
}
[[noreturn]] inline void RequestBreak() {
  throw EndRequest(kBreakCode);
}

// What the end of a run needs of the console.
class EndConsole {
 public:
  virtual ~EndConsole() = default;
  // Plain bytes to standard output (the screen when it is the console).
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // Standard input and standard output both are the console.
  virtual bool Interactive() const = 0;
  // The short pause before the key prompt's wait.
  virtual void Pause() = 0;
  virtual void DiscardWaitingKeys() = 0;
  // Blocks until any one key, an arrow or function key included, has come.
  virtual void WaitAnyKey() = 0;
  // Gives the console back as it was found.
  virtual void RestoreScreen() = 0;
};

// One failure report line: message, " in ", "module ", the module name padded
// to 8, " at address ", SSSS:OOOO; the place part only for codes below 0x9800.
std::string ReportLine(std::uint16_t endCode, Place place);

// endCode and the closing steps, and the three ends that all finish in EndTail.
// Each end returns the process's exit status.
class RunEnd {
 public:
  using ClosingStep = std::function<void()>;

  void AddClosingStep(ClosingStep step) { closingSteps_.push_back(std::move(step)); }
  std::uint16_t endCode() const { return endCode_; }
  // The first report line written (ReportLine), if any.
  const std::optional<std::string>& firstReport() const { return firstReport_; }

  int EndProgram(EndConsole& console);
  int BreakEnd(EndConsole& console);
  int FatalError(EndConsole& console, std::uint16_t code, Place place);

 private:
  void Report(EndConsole& console, std::uint16_t code, Place place);
  int EndTail(EndConsole& console);

  std::vector<ClosingStep> closingSteps_;
  std::uint16_t endCode_ = 0;
  std::optional<std::string> firstReport_;
};

}  // namespace yg
