// A file of the run's own outside the board's directories, for bytes that wait
// there for a while (the new bytes of a write in place, the text of the kit's
// run): unnamed, in $TMPDIR when that is set, else in /var/tmp, else in /tmp.
// Where none of them takes an unnamed file, a named one is made and unlinked
// at once, with the end signals held in between.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/fd.h"
#include "system/sys.h"

namespace yg {

// The scratch directories, in the order tried: $TMPDIR when it is set, /var/tmp, /tmp.
std::vector<std::string> ScratchDirectories();

// The one directory where the kit's preview makes its scratch boards: $TMPDIR
// when it is an absolute path (a relative one would be taken in the
// board's directory), else /tmp.
std::string ScratchBase();

// The file, open for reading and writing; or the errno of the last place tried.
std::optional<int> OpenScratch(Sys& sys, Fd* file);

}  // namespace yg
