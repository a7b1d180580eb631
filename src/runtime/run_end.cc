#include "runtime/run_end.h"

#include "runtime/messages.h"

namespace yg {

namespace {

constexpr std::string_view kModuleName = "RERE    ";
constexpr std::string_view kLineEnd = "\r\n";
// A failing closing step reports and runs the end again; the failed file is
// gone from the table by then, so a few passes always suffice.
constexpr int kMaxClosingPasses = 4;

void AppendHex4(std::string& out, std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string ReportLine(std::uint16_t endCode, Place place) {
  std::string line(MessageText(endCode));
  if (endCode < kFirstStartupCode) {
    line += MessageText(kInText);
    line += MessageText(kModuleText);
    line += kModuleName;
    line += MessageText(kAtAddressText);
    AppendHex4(line, place.segment);
    line += ':';
    AppendHex4(line, place.offset);
  }
  return line;
}

int RunEnd::EndProgram(EndConsole& console) {
  endCode_ = 0;
  return EndTail(console);
}

int RunEnd::BreakEnd(EndConsole& console) {
  console.DiscardWaitingKeys();
  endCode_ = kBreakCode;
  console.WriteStandardOutput(MessageText(kBreakCode));
  return EndTail(console);
}

int RunEnd::FatalError(EndConsole& console, std::uint16_t code, Place place) {
  Report(console, code, place);
  return EndTail(console);
}

void RunEnd::Report(EndConsole& console, std::uint16_t code, Place place) {
  endCode_ = code;
  std::string line = ReportLine(code, place);
  if (!firstReport_) firstReport_ = line;
  std::string out(kLineEnd);
  out += line;
  out += kLineEnd;
  console.WriteStandardOutput(out);
}

int RunEnd::EndTail(EndConsole& console) {
  for (int pass = 0; pass < kMaxClosingPasses; ++pass) {
    try {
      for (const ClosingStep& step : closingSteps_) step();
      break;
    } catch (const Failure& failure) {
      Report(console, failure.code(), failure.place());
    }
  }
  if (endCode_ != 0 && endCode_ < kFirstStartupCode && console.Interactive()) {
    console.WriteStandardOutput(kLineEnd);
    console.WriteStandardOutput(MessageText(kHitAnyKey));
    console.Pause();
    console.DiscardWaitingKeys();
    console.WaitAnyKey();
    console.WriteStandardOutput(kLineEnd);
  }
  // The console is given back after every end here: a start-up failure has
  // changed nothing yet, so this only matters for the ends that have.
  console.RestoreScreen();
  return 0;
}

}  // namespace yg
