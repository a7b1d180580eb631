// A file of the run's own outside the board's folders, for bytes that a write
// in place keeps aside: unnamed, in $TMPDIR when that is set, else in
// /var/tmp, else in /tmp. Where none of them takes an unnamed file, a named one
// is made and unlinked at once, with the end signals held in between.
#pragma once

#include <optional>

#include "system/handle.h"
#include "system/sys.h"

namespace yg {

// The file, open for reading and writing; or the errno of the last place tried.
std::optional<int> OpenScratch(Sys& sys, Handle* file);

}  // namespace yg
