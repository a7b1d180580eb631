/*
 * Arming stores the folder and name in one static record and puts a handler on the end signals;
 * disarming puts the earlier actions back. When a signal comes, the handler unlinks the file if
 * still armed, restores that signal's earlier action and raises it again.
 */
#include "host/temporary_guard.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace yg {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

struct GuardState {
  volatile sig_atomic_t armed = 0;
  int folder = AT_FDCWD;
  char name[PATH_MAX] = {};
  struct sigaction previous[NSIG] = {};
  bool caught[NSIG] = {};
};

GuardState guard;

void EndSignalSet(sigset_t* set) {
  sigemptyset(set);
  for (int sig : kEndSignals) sigaddset(set, sig);
}

// Only async-signal-safe calls: unlinkat, sigaction, raise.
void OnEndSignal(int sig) {
  const int savedErrno = errno;
  if (guard.armed) {
    guard.armed = 0;
    unlinkat(guard.folder, guard.name, 0);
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
  // Putting the saved mask back, rather than unblocking, lets holds nest: an inner one leaves the
  // signals held for the outer.
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

bool ArmTemporaryGuard(int folder, const char* name) {
  DisarmTemporaryGuard();
  const std::size_t length = std::strlen(name);
  // The terminator needs a byte too: with a PATH_MAX of 4096, a name of 4095 bytes fits and one of
  // 4096 is refused.
  if (length >= sizeof guard.name) return false;
  std::memcpy(guard.name, name, length + 1);
  guard.folder = folder;
  struct sigaction action = {};
  action.sa_handler = &OnEndSignal;
  sigfillset(&action.sa_mask);
  for (int sig : kEndSignals) {
    struct sigaction old = {};
    // A null new action only reads the current one, so an ignored signal is left untouched.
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
