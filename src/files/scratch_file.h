// A file of the run's own outside the board's folders, for bytes that wait
// there for a while (the new bytes of a write in place, the text of the kit's
// run): unnamed, in $TMPDIR when that is set, else in /var/tmp, else in /tmp.
// Where none of them takes an unnamed file, a named one is made and unlinked
// at once, with the end signals held in between.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/handle.h"
#include "system/sys.h"

namespace yg {

// The scratch folders, in the order tried: $TMPDIR when it is set, /var/tmp, /tmp.
std::vector<std::string> ScratchFolders();

// The one folder where the kit's preview makes its scratch boards: $TMPDIR
// when it is a name from the root (a relative one would be taken in the
// board's folder), else /tmp.
std::string ScratchBase();

// The file, open for reading and writing; or the errno of the last place tried.
std::optional<int> OpenScratch(Sys& sys, Handle* file);

}  // namespace yg
