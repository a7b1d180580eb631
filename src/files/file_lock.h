// A wait for another process, bounded in time: tries spaced from one
// millisecond up to fifty, so that a short hold costs little and a long one
// costs no busy loop. The kit's log waits so for its lock, the write in place
// for the runner's other writers of the same file (files/journal_recovery.h)
// and a journal's writer for a scratch directory's mark (files/journal.h).
#pragma once

#include <sys/file.h>

#include <chrono>
#include <functional>
#include <optional>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// One try: a fault, or nothing with *busy set while another process is in the way.
using WaitTry = std::function<std::optional<HostFault>(bool* busy)>;

// Tries until a try finds nothing in the way: nothing then, the fault a try
// met, or kLockedOut (a fault of kind `op`) once `deadline` has passed.
std::optional<HostFault> WaitUntil(std::chrono::steady_clock::time_point deadline, HostOp op,
                                   const WaitTry& attempt);

// Takes the lock (flock) of `kind` (LOCK_EX or LOCK_SH) on fd: nothing when
// it is held, or when the file system has no locks (the caller goes on as it
// would without them; *noLocks then says so); kLockedOut once `wait` has
// passed, or the errno of another refusal, as faults of kind `op`.
std::optional<HostFault> LockWithin(Sys& sys, int fd, std::chrono::milliseconds wait, HostOp op,
                                    int kind = LOCK_EX, bool* noLocks = nullptr);

}  // namespace yg
