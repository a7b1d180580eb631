// The daily run: read the configuration, report progress, and on a scheduled
// day have that day's greeting screen copied over the logon screen.
#pragma once

#include "app/app_context.h"

namespace yg {

// Ends the program (RequestEnd, or a failure of a service).
[[noreturn]] void RunInstall(AppContext& ctx);

}  // namespace yg
