#include "terminal/terminal_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace yg {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                               SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kMaxBytes = 512;

// Two buffers: the handler reads the current one while the other is filled.
struct RestoreState {
  volatile sig_atomic_t installed = 0;
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t current = 0;
  volatile sig_atomic_t resized = 0;
  int fd = -1;
  termios saved{};
  char bytes[2][kMaxBytes] = {};
  volatile sig_atomic_t length[2] = {0, 0};
  struct sigaction previous[NSIG] = {};
  bool caught[NSIG] = {};
  struct sigaction previousWinch = {};
};

RestoreState state;

void OnEndSignal(int sig) {
  int savedErrno = errno;
  if (state.armed) {
    state.armed = 0;
    int i = state.current;
    const char* p = state.bytes[i];
    auto left = static_cast<std::size_t>(state.length[i]);
    while (left > 0) {
      ssize_t n = write(state.fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    tcsetattr(state.fd, TCSANOW, &state.saved);
  }
  // End as the signal would have: the disposition found at start (the default,
  // or a sanitizer's report), delivered once this handler returns.
  sigaction(sig, &state.previous[sig], nullptr);
  raise(sig);
  errno = savedErrno;
}

void OnWindowChange(int) {
  state.resized = 1;
}

}  // namespace

void InstallSignalRestore(int fd, const termios& saved) {
  RemoveSignalRestore();
  state.fd = fd;
  state.saved = saved;
  state.length[0] = 0;
  state.length[1] = 0;
  state.current = 0;
  state.armed = 1;
  struct sigaction action = {};
  action.sa_handler = &OnEndSignal;
  sigfillset(&action.sa_mask);
  for (int sig : kEndSignals) {
    struct sigaction old = {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup
    state.previous[sig] = old;
    state.caught[sig] = true;
    sigaction(sig, &action, nullptr);
  }
  struct sigaction winch = {};
  winch.sa_handler = &OnWindowChange;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &state.previousWinch);
  state.resized = 0;
  state.installed = 1;
}

void SetSignalRestoreBytes(std::string_view bytes) {
  if (!state.installed) return;
  int spare = 1 - state.current;
  std::size_t n = std::min(bytes.size(), kMaxBytes);
  if (n > 0) std::memcpy(state.bytes[spare], bytes.data(), n);
  state.length[spare] = static_cast<sig_atomic_t>(n);
  state.current = spare;
}

void RemoveSignalRestore() {
  if (!state.installed) return;
  state.armed = 0;
  for (int sig : kEndSignals) {
    if (state.caught[sig]) sigaction(sig, &state.previous[sig], nullptr);
    state.caught[sig] = false;
  }
  sigaction(SIGWINCH, &state.previousWinch, nullptr);
  state.installed = 0;
  state.resized = 0;
  state.fd = -1;
}

bool TakeWindowResized() {
  if (!state.resized) return false;
  state.resized = 0;
  return true;
}

}  // namespace yg
