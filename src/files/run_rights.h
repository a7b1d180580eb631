// Whose rights a run's file work has. A run as root in a directory that another
// user owns (the board's user) takes that user's rights, all of them and for
// good, before it touches a file, as `su` would: the board's names are that
// user's to point at what they will, so its files are opened as that user would open them, their
// own symbolic links followed and a file they may not write or read refused. A run as
// root in a directory of root's keeps root's rights, and then takes nothing that
// another user could have pointed it at (files/name_walk.h).
#pragma once

#include <string>

#include "system/sys.h"

namespace yg {

// What a run's taking of the rights came to, the one account of it that the
// rest of the run is given.
struct RunRights {
  enum class Taken {
    kNotRoot,     // the runner's own rights: nothing to take
    kRootsOwn,    // root in a directory of root's: root's rights kept
    kBoardUsers,  // root gave its rights up for the board user's, for good
    kRefused,     // the run may not go on
  };
  Taken taken = Taken::kNotRoot;
  std::string refusal;  // why not, as a line to report, when refused

  bool Refused() const { return taken == Taken::kRefused; }
  // This process was root and now has the board user's rights: no program of
  // that user's may get root's terminal or environment, so COMSPEC is left
  // aside (command/command.h).
  bool ComspecLeftAside() const { return taken == Taken::kBoardUsers; }
};

RunRights TakeBoardUsersRights(Sys& sys);

}  // namespace yg
