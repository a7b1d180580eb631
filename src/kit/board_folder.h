// Whether the current directory is a board that a kit command may write to:
// no command makes a file (a log, a lock) where there is no board, nor where
// a run as root was led by another user's symbolic link, nor where it would keep
// root's rights over files of another user's.
#pragma once

#include <optional>
#include <string>

#include "system/sys.h"

namespace yg {

// The current directory's name, "." when it has none to give.
std::string CurrentDirectory();

// For a run as root, before it takes any rights: the path that the shell
// took to the current directory ($PWD, when it names that directory) holds no
// symbolic link of another user's than root or the directory's owner, as the kernel's
// protected_symlinks judges symbolic links. Why not, as a line to report.
std::optional<std::string> LinkOnTheWay();

// After the rights are taken: the directory holds a YULCFG.DAT, and in a run
// that kept root's rights it is root's. `board` is the directory's name. Why
// not, as a line to report.
std::optional<std::string> NoBoardHere(Sys& sys, const std::string& board);

}  // namespace yg
