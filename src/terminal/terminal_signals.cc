/*
 * Keeps ready what a signal handler needs to put a tty back: its fd, the saved modes and the bytes
 * to send first. InstallSignalRestore arms the end step and the SIGWINCH handler, and
 * RemoveSignalRestore undoes both. Between the two, SetSignalRestoreBytes replaces the bytes while
 * a signal may strike.
 */
#include "terminal/terminal_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "system/end_signals.h"

namespace yg {

namespace {

constexpr std::size_t kMaxBytes = 512;

// Two buffers: the handler reads the current one while the other is filled.
struct RestoreState {
  volatile sig_atomic_t installed = 0;
  volatile sig_atomic_t current = 0;
  volatile sig_atomic_t resized = 0;
  int fd = -1;
  termios saved{};
  char bytes[2][kMaxBytes] = {};
  volatile sig_atomic_t length[2] = {0, 0};
  struct sigaction previousWinch = {};
};

RestoreState state;

// The end step. Only async-signal-safe calls: write and tcsetattr.
void GiveBackTerminal() {
  const int i = state.current;
  const char* p = state.bytes[i];
  auto left = static_cast<std::size_t>(state.length[i]);
  // A short write goes on where it stopped; a failure other than EINTR drops the rest, and the
  // modes are still put back.
  while (left > 0) {
    ssize_t n = write(state.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  tcsetattr(state.fd, TCSANOW, &state.saved);
}

void OnWindowChange(int) {
  state.resized = 1;
}

}  // namespace

void InstallSignalRestore(int fd, const termios& saved) {
  // Without this, a second install would save OnWindowChange as the previous disposition.
  RemoveSignalRestore();
  state.fd = fd;
  state.saved = saved;
  state.length[0] = 0;
  state.length[1] = 0;
  state.current = 0;
  // The step can run from here on, so its state is filled in first.
  SetEndStep(EndStep::kGiveBackTerminal, &GiveBackTerminal);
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
  // Switched last: a signal before this line still finds the old bytes with their own length.
  state.current = spare;
}

void RemoveSignalRestore() {
  if (!state.installed) return;
  ClearEndStep(EndStep::kGiveBackTerminal);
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
