// Whether the current folder is a board that a kit command may write to:
// no command makes a file (a log, a lock) where there is no board, nor where
// a run as root was led by another user's link, nor where it would keep
// root's rights over files of another user's.
#pragma once

#include <optional>
#include <string>

#include "system/sys.h"

namespace yg {

// The current directory's name, "." when it has none to give.
std::string CurrentDirectory();

// For a run as root, before it takes any rights: the path that the shell
// took to the current folder ($PWD, when it names that folder) holds no
// link of another user's than root or the folder's owner, as the kernel's
// protected_symlinks judges links. Why not, as a line to report.
std::optional<std::string> LinkOnTheWay();

// After the rights are taken: the folder holds a YULCFG.DAT, and in a run
// that kept root's rights it is root's. `board` is the folder's name. Why
// not, as a line to report.
std::optional<std::string> NoBoardHere(Sys& sys, const std::string& board);

}  // namespace yg
