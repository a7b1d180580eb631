// The preview's greeting filter over greetings of 1 KiB to 4 MiB: ANSI art
// (glyphs, colours and moves), and greetings made to be slow or to blow up the
// output (one control sequence of endless parameters, one string that never
// ends, only controls, random bytes). The time grows with the size alone
// (Complexity: O(N)); the counter ratio is the output's bytes per byte. The
// same greetings framed for the terminal after the filter (Framed/).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kit/preview_greeting_filter.h"
#include "kit/preview_picture_frame.h"

namespace yg {
namespace {

std::string Repeated(const std::string& piece, std::size_t size) {
  std::string greeting;
  while (greeting.size() < size) greeting += piece;
  greeting.resize(size);
  return greeting;
}

std::string AnsiArt(std::size_t size) {
  return Repeated(
      "\033[1;33;44m\xc9\xcd\xcd\xcd\xbb\033[0;31m\xdb\xdb\xb2\xb1\xb0\033[2C*\033[12;40H"
      "Merry Christmas\033[s\033[1A\xfe\033[u\r\n",
      size);
}

std::string EndlessParameters(std::size_t size) {
  return "\033[" + Repeated("99999999;", size - 3) + "m";
}

std::string EndlessString(std::size_t size) {
  return "\033]52;c;" + Repeated("aGVsbG8gd29ybGQ=", size - 7);
}

std::string OnlyControls(std::size_t size) {
  return Repeated("\x01\x02\x07\x08\x7f", size);
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(1);
  std::string greeting(size, '\0');
  for (char& c : greeting) c = static_cast<char>(random() & 0xFF);
  return greeting;
}

template <std::string (*Make)(std::size_t)>
void BM_Filter(benchmark::State& state) {
  const std::string greeting = Make(static_cast<std::size_t>(state.range(0)));
  std::size_t out = 0;
  for (auto _ : state) {
    const std::string sent = GreetingForTerminal(greeting);
    out = sent.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(greeting.size());
}

template <std::string (*Make)(std::size_t)>
void BM_Framed(benchmark::State& state) {
  const std::string filtered = GreetingForTerminal(Make(static_cast<std::size_t>(state.range(0))));
  std::size_t out = 0;
  for (auto _ : state) {
    const FramedPicture framed = FramePicture(filtered);
    out = framed.picture.size() + framed.below.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["ratio"] = static_cast<double>(out) / static_cast<double>(filtered.size());
}

#define GREETING_BENCHMARK(make)   \
  BENCHMARK(BM_Filter<make>)       \
      ->Name("Filter/" #make)      \
      ->RangeMultiplier(8)         \
      ->Range(1 << 10, 4 << 20)    \
      ->Complexity(benchmark::oN); \
  BENCHMARK(BM_Framed<make>)       \
      ->Name("Framed/" #make)      \
      ->RangeMultiplier(8)         \
      ->Range(1 << 10, 4 << 20)    \
      ->Complexity(benchmark::oN)

GREETING_BENCHMARK(AnsiArt);
GREETING_BENCHMARK(EndlessParameters);
GREETING_BENCHMARK(EndlessString);
GREETING_BENCHMARK(OnlyControls);
GREETING_BENCHMARK(RandomBytes);

}  // namespace
}  // namespace yg
