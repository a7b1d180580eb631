// A file of the run's own outside the board's folders, for bytes that a write
// in place keeps aside: unnamed, in $TMPDIR when that is set, else in
// /var/tmp, else in /tmp. Where none of them takes an unnamed file, a named one
// is made and unlinked at once, with the end signals held in between. One that
// must outlive the run (the old bytes of a file that could not get them back)
// is given a name of its own there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/handle.h"
#include "system/sys.h"

namespace yg {

// The file, open for reading and writing; or the errno of the last place
// tried. `folder`, when given, gets the place it was made in.
std::optional<int> OpenScratch(Sys& sys, Handle* file, std::string* folder = nullptr);

// Gives the scratch file `fd`, of `size` bytes, made in `folder`, a name there
// that outlives the run: "yulegram-", `label` and 16 hexadecimal digits. An
// unnamed file is linked; one that was unlinked at once is copied. Returns its
// path, or "" when none could be made.
std::string KeepScratch(Sys& sys, int fd, off_t size, const std::string& folder,
                        std::string_view label);

}  // namespace yg
