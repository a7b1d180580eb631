// The kit's commands' start: the standard file descriptors open, the signals
// of a gone reader and of a size limit ignored, so that those fail a write
// instead of ending the command.
#pragma once

#include "system/sys.h"

namespace yg {

void StartKitCommand(Sys& sys);

}  // namespace yg
