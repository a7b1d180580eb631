/*
 * Repeats a try, sleeping longer after each busy answer, until it succeeds, fails or runs out of
 * time; the lock is one such try, a flock that never blocks, so the deadline alone bounds the
 * wait.
 */
#include "files/file_lock.h"

#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "clock/whole_sleep.h"

namespace yg {
namespace {

constexpr long kFirstPauseMs = 1;
constexpr long kLongestPauseMs = 50;

void SleepMs(long ms) {
  SleepWhole(timespec{ms / 1000, (ms % 1000) * 1000000L});
}

}  // namespace

std::optional<HostFault> WaitUntil(std::chrono::steady_clock::time_point deadline, HostOp op,
                                   const WaitTry& attempt) {
  // Doubles to the cap: 1, 2, 4, 8, 16, 32, then 50 ms each.
  long pause = kFirstPauseMs;
  for (;;) {
    bool busy = false;
    // Tried before the clock is read, so a deadline already past still gets one try.
    if (auto fault = attempt(&busy)) return fault;
    if (!busy) return std::nullopt;
    // Rounded up, so that the whole wait is waited.
    const long left = static_cast<long>(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count());
    if (left <= 0) return HostFault{op, kLockedOut};
    // Cut to the time left, so one last try comes right after the deadline.
    SleepMs(std::min(pause, left));
    pause = std::min(pause * 2, kLongestPauseMs);
  }
}

std::optional<HostFault> LockWithin(Sys& sys, int fd, std::chrono::milliseconds wait, HostOp op,
                                    int kind, bool* noLocks) {
  if (noLocks != nullptr) *noLocks = false;
  return WaitUntil(std::chrono::steady_clock::now() + wait, op,
                   [&](bool* busy) -> std::optional<HostFault> {
                     for (;;) {
                       if (sys.Flock(fd, kind | LOCK_NB) == 0) return std::nullopt;
                       const int err = errno;
                       // A signal interrupted the call: tried again at once, without a pause.
                       if (err == EINTR) continue;
                       if (NoLocksHere(err)) {
                         if (noLocks != nullptr) *noLocks = true;
                         // Busy stays unset, so the wait ends as a success with no lock held.
                         return std::nullopt;
                       }
                       if (err != EWOULDBLOCK) return HostFault{op, err};
                       *busy = true;
                       return std::nullopt;
                     }
                   });
}

}  // namespace yg
