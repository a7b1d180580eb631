// Whose rights a run's file work has. A run of root in a folder that another
// user owns (the board's user) takes that user's rights, all of them and for
// good, before it touches a file, as `su` would: the board's names are that
// user's to aim, so its files are opened as that user would open them, their
// own links followed and a file they may not write or read refused. A run of
// root in a folder of root's keeps root's rights, and then takes nothing that
// another user could have aimed it at (files/name_walk.h).
#pragma once

#include <optional>
#include <string>

#include "system/sys.h"

namespace yg {

// Nothing when the run may go on; otherwise why not, as a line to report.
std::optional<std::string> TakeBoardUsersRights(Sys& sys);

}  // namespace yg
