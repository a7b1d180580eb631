#include "system/end_signals.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>

namespace yg {
namespace {

static_assert(std::atomic<EndAction>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "a handler may only touch lock-free atomics");

struct Registry {
  std::atomic<EndAction> steps[kEndStepCount] = {};
  // The process that set each step: a forked child (a kit's recovery as the
  // board user) inherits the steps, and must never remove its parent's
  // temporary or give its parent's terminal back.
  std::atomic<pid_t> owners[kEndStepCount] = {};
  struct sigaction found[NSIG] = {};
  volatile sig_atomic_t taken[NSIG] = {};
};

Registry registry;

// Only async-signal-safe calls: the steps' own, getpid, sigaction and raise.
void OnEndSignal(int sig) {
  const int savedErrno = errno;
  const pid_t self = getpid();
  for (int i = 0; i < kEndStepCount; ++i) {
    if (registry.owners[i].load() != self) continue;
    if (EndAction action = registry.steps[i].exchange(nullptr)) action();
  }
  sigaction(sig, &registry.found[sig], nullptr);
  registry.taken[sig] = 0;
  raise(sig);  // blocked in here: it acts once the handler returns
  errno = savedErrno;
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == &OnEndSignal;
}

void TakeOverEndSignals() {
  struct sigaction ours = {};
  ours.sa_handler = &OnEndSignal;
  sigfillset(&ours.sa_mask);
  for (const EndSignal& end : kEndSignals) {
    const int sig = end.number;
    struct sigaction now = {};
    if (sigaction(sig, nullptr, &now) != 0 || IsOurs(now)) continue;
    if ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN) continue;
    registry.found[sig] = now;
    registry.taken[sig] = sigaction(sig, &ours, nullptr) == 0;
  }
}

void OutsideEndSignals(sigset_t* set) {
  sigemptyset(set);
  for (const EndSignal& end : kEndSignals) {
    if (end.cause == EndCause::kOutside) sigaddset(set, end.number);
  }
}

// What a process inherited of its parent's steps is none of its own.
void DropInheritedSteps(pid_t self) {
  for (int i = 0; i < kEndStepCount; ++i) {
    if (registry.owners[i].load() != self) registry.steps[i] = nullptr;
  }
}

}  // namespace

void SetEndStep(EndStep step, EndAction action) {
  EndSignalsHeld held;
  const pid_t self = getpid();
  DropInheritedSteps(self);
  registry.owners[static_cast<int>(step)] = self;
  registry.steps[static_cast<int>(step)] = action;
  TakeOverEndSignals();
}

void ClearEndStep(EndStep step) {
  EndSignalsHeld held;
  DropInheritedSteps(getpid());
  registry.steps[static_cast<int>(step)] = nullptr;
  for (const auto& left : registry.steps) {
    if (left.load() != nullptr) return;
  }
  for (const EndSignal& end : kEndSignals) {
    if (registry.taken[end.number]) sigaction(end.number, &registry.found[end.number], nullptr);
    registry.taken[end.number] = 0;
  }
}

EndSignalsHeld::EndSignalsHeld() {
  sigset_t set;
  OutsideEndSignals(&set);
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

EndSignalsHeld::~EndSignalsHeld() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace yg
