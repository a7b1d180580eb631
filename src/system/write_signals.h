// The signals that a failed write raises, which must not end a run.
#pragma once

#include "system/sys.h"

namespace yg {

// SIGPIPE and SIGXFSZ ignored, so that a write that fails is reported as one
// instead of ending the process (the program's runs and the kit's commands).
void IgnoreFailedWriteSignals(Sys& sys);

}  // namespace yg
