// What the program does when a signal ends it, sent from outside or raised by a
// crash. One handler serves every end signal, and it runs, in this order:
//   1. kRemoveTemporary: the temporary file being written is removed
//      (files/temporary_guard);
//   2. kGiveBackTerminal: the terminal is given back, its bytes written and its
//      modes put back (terminal/terminal_signals);
//   3. the end by the signal: the disposition found when the handler took the
//      signal over comes back (the default, or a sanitizer's report) and the
//      signal is raised again, to act once the handler returns.
// The temporary goes first: giving the terminal back writes to it, which can
// wait for good (a terminal whose output is stopped), and no part-written file
// may outlive the run. Each step runs once; a step that is not set is skipped.
// A signal ignored when a step is set (SIGHUP under nohup) stays ignored.
// A step runs only in the process that set it: a forked child that ends by a
// signal leaves its parent's temporary and terminal alone.
//
// The state is static because a signal handler can reach nothing else. Each
// step's action keeps its own state in its own file; with the last step
// cleared, the dispositions found come back and nothing is left.
#pragma once

#include <signal.h>

namespace yg {

// Whether an end signal comes from outside the program (kill, a hang-up, the
// keyboard), which can be held back for a while, or from a crash, which cannot.
enum class EndCause { kOutside, kCrash };

struct EndSignal {
  int number;
  EndCause cause;
};

// The one list of end signals.
inline constexpr EndSignal kEndSignals[] = {
    {SIGTERM, EndCause::kOutside}, {SIGHUP, EndCause::kOutside}, {SIGINT, EndCause::kOutside},
    {SIGQUIT, EndCause::kOutside}, {SIGSEGV, EndCause::kCrash},  {SIGABRT, EndCause::kCrash},
    {SIGBUS, EndCause::kCrash},    {SIGFPE, EndCause::kCrash},   {SIGILL, EndCause::kCrash},
};

// The steps, in the order they run.
enum class EndStep { kRemoveTemporary, kGiveBackTerminal };
inline constexpr int kEndStepCount = 2;

// What a step does: only async-signal-safe calls, and it returns.
using EndAction = void (*)();

// Sets the step's action and takes over every end signal that is neither
// ignored nor already taken (one put back to its default since, as in a forked
// child, is taken again).
void SetEndStep(EndStep step, EndAction action);
// Clears the step; with the last one, the dispositions found come back.
void ClearEndStep(EndStep step);

// Holds the end signals from outside back for its life (a crash's cannot be):
// what must not be cut in two, a file and the record of it or a write in
// place, is done inside one.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
  ~EndSignalsHeld();

 private:
  sigset_t saved_;
};

}  // namespace yg
