#include "host/temporary_guard.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace yg {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct GuardState {
  volatile sig_atomic_t armed = 0;
  char path[PATH_MAX] = {};
  struct sigaction previous[NSIG] = {};
  bool caught[NSIG] = {};
};

GuardState guard;

void EndSignalSet(sigset_t* set) {
  sigemptyset(set);
  for (int sig : kEndSignals) sigaddset(set, sig);
}

// Only async-signal-safe calls: unlink, sigaction, raise.
void OnEndSignal(int sig) {
  const int savedErrno = errno;
  if (guard.armed) {
    guard.armed = 0;
    unlink(guard.path);
  }
  // The course the signal had before: delivered once this handler returns.
  sigaction(sig, &guard.previous[sig], nullptr);
  guard.caught[sig] = false;
  raise(sig);
  errno = savedErrno;
}

}  // namespace

EndSignalsHeld::EndSignalsHeld() {
  sigset_t set;
  EndSignalSet(&set);
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

EndSignalsHeld::~EndSignalsHeld() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

bool ArmTemporaryGuard(const char* path) {
  DisarmTemporaryGuard();
  const std::size_t length = std::strlen(path);
  if (length >= sizeof guard.path) return false;
  std::memcpy(guard.path, path, length + 1);
  struct sigaction action = {};
  action.sa_handler = &OnEndSignal;
  sigfillset(&action.sa_mask);
  for (int sig : kEndSignals) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    guard.previous[sig] = old;
    guard.caught[sig] = sigaction(sig, &action, nullptr) == 0;
  }
  guard.armed = 1;
  return true;
}

void DisarmTemporaryGuard() {
  guard.armed = 0;
  for (int sig : kEndSignals) {
    if (guard.caught[sig]) sigaction(sig, &guard.previous[sig], nullptr);
    guard.caught[sig] = false;
  }
}

}  // namespace yg
