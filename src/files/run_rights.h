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
// `gaveUpRoot`, when given, is set once root's rights are given up for the
// board user's: from then on no program of that user's may get root's
// terminal or environment, so COMSPEC is left aside (command/command.h).
std::optional<std::string> TakeBoardUsersRights(Sys& sys, bool* gaveUpRoot = nullptr);

}  // namespace yg
