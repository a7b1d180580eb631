// Bytes sent to the terminal for each typed character of an entry: at the end
// of the line, in the middle of a 200-byte line (insert and overtype), and an
// insert or delete inside a line on one row.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "keyboard/line_editor.h"
#include "screen/screen.h"
#include "screen/terminal_painter.h"

namespace yg {
namespace {

// The setup dialog's entry: a bar on row 6, the editor on it, the terminal
// painted up to date.
// Arg "xterm" (the last): 0 for a terminal without the abilities (a VT100), 1
// for xterm's.
TerminalAbilities AbilitiesOf(const benchmark::State& state, int arg) {
  return state.range(arg) != 0 ? TerminalAbilities{true, true, true, true} : TerminalAbilities{};
}

struct Entry {
  explicit Entry(TerminalAbilities abilities = {}) : painter(25, 80, GlyphForm::kUtf8, abilities) {
    screen.OpenScreen(1, 1, false);
    screen.ClearScreen();
    screen.SetColour(15, 1);
    screen.LocateCursor(6, 1);
    screen.PrintLine(std::string(50, ' '));
    screen.LocateCursor(6, 1);
    editor.emplace(screen);
    Flush();
  }
  // One key at typing speed, then the paint before the next wait.
  std::size_t Key(PcKey key) {
    editor->PutWaiting();
    editor->ShowCursor();
    editor->HandleKey(key);
    editor->PutWaiting();
    editor->ShowCursor();
    return Flush();
  }
  std::size_t Flush() {
    out.clear();
    painter.Paint(screen, screen.TakePending(), out);
    return out.size();
  }

  Screen screen;
  TerminalPainter painter;
  std::optional<LineEditor> editor;
  std::string out;
};

constexpr int kLineLength = 200;

void TypeAtTheEnd(benchmark::State& state) {
  std::size_t bytes = 0;
  std::size_t chars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Entry entry(AbilitiesOf(state, 0));
    state.ResumeTiming();
    for (int i = 0; i < kLineLength; ++i) {
      bytes += entry.Key(CharKey(static_cast<std::uint8_t>('a' + i % 26)));
      ++chars;
    }
  }
  state.counters["bytes_per_char"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(chars));
}
BENCHMARK(TypeAtTheEnd)->Arg(0)->Arg(1)->ArgName("xterm");

void TypeInTheMiddle(benchmark::State& state) {
  const bool insert = state.range(0) != 0;
  std::size_t bytes = 0;
  std::size_t chars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Entry entry(AbilitiesOf(state, 1));
    for (int i = 0; i < kLineLength; ++i) {
      entry.Key(CharKey(static_cast<std::uint8_t>('a' + i % 26)));
    }
    entry.Key(ExtendedKey(scan::kHome));
    for (int i = 0; i < kLineLength / 2; ++i) entry.Key(ExtendedKey(scan::kRight));
    if (insert) entry.Key(ExtendedKey(scan::kIns));
    state.ResumeTiming();
    // Insert mode stops at the limit; 50 characters keep the line under it.
    for (int i = 0; i < 50; ++i) {
      bytes += entry.Key(CharKey('X'));
      ++chars;
    }
  }
  state.counters["bytes_per_char"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(chars));
}
BENCHMARK(TypeInTheMiddle)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"insert", "xterm"});

// A 70-character line on one row; 8 keys at its 20th character: a character
// inserted (arg 0), or one deleted with Del (arg 1).
void EditInsideARow(benchmark::State& state) {
  const bool remove = state.range(0) != 0;
  std::size_t bytes = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Entry entry(AbilitiesOf(state, 1));
    for (int i = 0; i < 70; ++i) entry.Key(CharKey(static_cast<std::uint8_t>('a' + i % 26)));
    entry.Key(ExtendedKey(scan::kHome));
    for (int i = 0; i < 20; ++i) entry.Key(ExtendedKey(scan::kRight));
    if (!remove) entry.Key(ExtendedKey(scan::kIns));
    state.ResumeTiming();
    for (int i = 0; i < 8; ++i) {
      bytes += entry.Key(remove ? ExtendedKey(scan::kDel) : CharKey('X'));
      ++keys;
    }
  }
  state.counters["bytes_per_key"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(keys));
}
BENCHMARK(EditInsideARow)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"delete", "xterm"});

}  // namespace
}  // namespace yg
