// SETUP: asks for the directory of the greeting screens and the logon screen
// file, and on y stores both in the configuration file.
#pragma once

#include "app/app_context.h"

namespace yg {

// Ends the program (RequestEnd, RequestBreak from an entry, or a failure of a service).
[[noreturn]] void RunSetup(AppContext& ctx);

}  // namespace yg
