// Bytes the painter sends to the terminal, against the plain text's own bytes
// (what the same output is when standard output takes it: text and CR LF).
// Counters: bytes (painted), plain (plain text) and ratio (bytes / plain). Arg
// "xterm": 1 for a terminal with bce, ICH, DCH and ECH and a tty that adds the
// CR to a LF, 0 for a VT100 behind a raw line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/banner.h"
#include "app/usage.h"
#include "screen/screen.h"
#include "screen/terminal_painter.h"

namespace yg {
namespace {

void UsageScreen(Screen& screen) {
  screen.ClearScreen();
  Banner(screen, kInstallTitle);
  ShowUsage(screen);
}

// 80 characters that differ from line to line, as a listing's would.
std::vector<std::string> Lines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (line.size() < 80) line += static_cast<char>('a' + (line.size() + i) % 26);
    lines.push_back(line);
  }
  return lines;
}

TerminalPainter PainterFor(const benchmark::State& state, int arg) {
  const bool xterm = state.range(arg) != 0;
  TerminalPainter painter(25, 80, GlyphForm::kUtf8,
                          xterm ? TerminalAbilities{true, true, true, true} : TerminalAbilities{});
  painter.SetLineFeedReturns(xterm);
  return painter;
}

std::size_t Paint(TerminalPainter& painter, Screen& screen) {
  std::string out;
  painter.Paint(screen, screen.TakePending(), out);
  return out.size();
}

void Report(benchmark::State& state, std::size_t bytes, std::size_t plain) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["plain"] = static_cast<double>(plain);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(plain);
}

void BM_UsageScreen(benchmark::State& state) {
  Screen redirected;
  redirected.OpenScreen(1, 1, true);
  UsageScreen(redirected);
  const std::size_t plain = redirected.TakeRedirectedBytes().size();
  std::size_t bytes = 0;
  for (auto _ : state) {
    Screen screen;
    screen.OpenScreen(1, 1, false);
    TerminalPainter painter = PainterFor(state, 0);
    UsageScreen(screen);
    bytes = Paint(painter, screen);
    benchmark::DoNotOptimize(bytes);
  }
  Report(state, bytes, plain);
}
BENCHMARK(BM_UsageScreen)->Arg(0)->Arg(1)->ArgName("xterm");

// 1,000 lines of 80 characters scrolling through the window, painted after each
// line (arg 1) or once at the end (arg 0). The screen's first paint is not counted.
void BM_ScrollingLines(benchmark::State& state) {
  const bool flushEachLine = state.range(0) == 1;
  const std::vector<std::string> lines = Lines(1000);
  Screen redirected;
  redirected.OpenScreen(1, 1, true);
  for (const auto& line : lines) redirected.PrintLine(line);
  const std::size_t plain = redirected.TakeRedirectedBytes().size();
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Screen screen;
    screen.OpenScreen(1, 1, false);
    TerminalPainter painter = PainterFor(state, 1);
    screen.ClearScreen();
    Paint(painter, screen);
    state.ResumeTiming();
    bytes = 0;
    for (const auto& line : lines) {
      screen.PrintLine(line);
      if (flushEachLine) bytes += Paint(painter, screen);
    }
    if (!flushEachLine) bytes += Paint(painter, screen);
    benchmark::DoNotOptimize(bytes);
  }
  Report(state, bytes, plain);
}
BENCHMARK(BM_ScrollingLines)->ArgsProduct({{1, 0}, {0, 1}})->ArgNames({"flush_each_line", "xterm"});

}  // namespace
}  // namespace yg
