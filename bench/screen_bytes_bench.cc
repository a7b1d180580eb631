// Bytes the built program sends to its terminal for whole screens: the usage
// screen, the install run's screen and the setup dialog up to its first entry,
// on a terminal that erases in the background colour (TERM=xterm) and on one
// that does not (TERM=screen). Run on a pseudo-terminal; the counter is bytes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "harness/running_program.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

const char* const kTerms[] = {"xterm", "screen"};

e2e::RunOptions Options(const testing::TempFolder& dir, const benchmark::State& state) {
  e2e::RunOptions options;
  options.workDir = dir.path();
  options.env = {{"TERM", kTerms[state.range(0)]}};
  return options;
}

void Report(benchmark::State& state, const e2e::RunningProgram& program) {
  state.counters["bytes"] = static_cast<double>(program.screen().received().size());
  state.SetLabel(kTerms[state.range(0)]);
}

void BM_UsageScreenBytes(benchmark::State& state) {
  for (auto _ : state) {
    testing::TempFolder dir;
    e2e::RunningProgram program(Options(dir, state));
    program.WaitExit();
    Report(state, program);
  }
}
BENCHMARK(BM_UsageScreenBytes)->DenseRange(0, 1)->Iterations(1);

void BM_InstallRunScreenBytes(benchmark::State& state) {
  for (auto _ : state) {
    testing::TempFolder dir;
    mkdir(dir.File("ansi").c_str(), 0755);
    for (int n = 1; n <= 7; ++n) dir.Write("ansi/greet" + std::to_string(n) + ".ans", "x\r\n");
    dir.Write("logon.ans", "old\r\n");
    dir.Write("YULCFG.DAT", "ansi/\r\nlogon.ans\r\n");
    e2e::RunOptions options = Options(dir, state);
    options.args = {"ansi"};
    options.unsetEnv = {"COMSPEC"};
    options.fakeTime = "@1992-12-01 10:00:00";
    e2e::RunningProgram program(options);
    program.WaitExit();
    Report(state, program);
  }
}
BENCHMARK(BM_InstallRunScreenBytes)->DenseRange(0, 1)->Iterations(1);

void BM_SetupScreenBytes(benchmark::State& state) {
  for (auto _ : state) {
    testing::TempFolder dir;
    e2e::RunOptions options = Options(dir, state);
    options.args = {"setup"};
    e2e::RunningProgram program(options);
    program.WaitForText("Path to ANSI Files");
    program.WaitUntilReading();
    Report(state, program);
    program.Signal(SIGTERM);
    program.WaitExit();
  }
}
BENCHMARK(BM_SetupScreenBytes)->DenseRange(0, 1)->Iterations(1);

}  // namespace
}  // namespace yg
