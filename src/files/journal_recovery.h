// What a killed write in place left (files/journal.h), put right by the next
// run before it does anything else to files, and by a writer before it
// writes the same file. Only the runner's own journals are taken, in every
// place a journal may lie: regular files of one hard link, named as journals are,
// that no live run holds locked. Of each:
//
// - one whose head was never written or whose old bytes were not all in: its
//   file was not touched yet, and it goes;
// - otherwise the file it names is looked up by that name, as the runner and
//   under the walk's rules (files/name_walk.h), and taken only where the name
//   leads, not through a symbolic link, to that very file (its device and inode). A
//   file that holds the whole new content keeps it; any other gets the old
//   bytes back, synced. Then the journal goes;
// - a file gone, or another file in its place: the journal is left as it is,
//   and said;
// - a put-back that fails, or old bytes that do not match their sum: said,
//   and the journal is kept for the next run.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// Puts right what killed runs left: the lines that say what could not be.
std::vector<std::string> PutRightKilledWrites(Sys& sys);

// The same, its lines written to `out`, in a run whose rights are already the
// ones its file work is done with (files/run_rights.h).
void RecoverKilledWrites(Sys& sys, int out);

// The same for a run that has not taken the board user's rights yet: a run
// of root puts right in a child that takes them first, and keeps its own
// rights for its own call of TakeBoardUsersRights; a child that may not take
// them puts nothing right (the run's own call says why).
void RecoverAsBoardUser(Sys& sys, int out);

// For the writer of the file open as `target` (its stat `st`), whose own
// journal is `own` (-1 before it has one): *busy when another live run's
// journal names the file, or may (its head not yet written). A dead run's
// that names it is put right first, through `target`: the fault when that
// fails.
std::optional<HostFault> CheckOtherWriters(Sys& sys, int target, const struct stat& st, int own,
                                           std::vector<char>& block, bool* busy);

}  // namespace yg
