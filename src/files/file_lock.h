// Another process's lock on a file, waited for a bounded time: tries spaced
// from one millisecond up to fifty, so that a short hold costs little and a
// long one costs no busy loop. A file system without locks is no refusal: the
// caller goes on as it would without them.
#pragma once

#include <chrono>
#include <optional>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// Takes the exclusive lock (flock) on fd: nothing when it is held, or when
// the file system has no locks; kLockedOut once `wait` has passed, or the
// errno of another refusal, as faults of kind `op`.
std::optional<HostFault> LockWithin(Sys& sys, int fd, std::chrono::milliseconds wait, HostOp op);

}  // namespace yg
