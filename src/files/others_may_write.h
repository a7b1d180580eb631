// Whether a user other than root may change a folder or file: what a run with
// root's rights never takes its aim from (files/name_walk.h, files/run_rights.h).
#pragma once

#include <sys/stat.h>

namespace yg {

// True when another user than root may write a folder or file of this status:
// anyone, or a group other than root's.
bool OthersMayWrite(const struct stat& st);

}  // namespace yg
