// Whether a user other than root may change a directory or file: what a run with
// root's rights never lets itself be led by (files/name_walk.h, files/run_rights.h).
// The mode bits say it, and so may a POSIX ACL, whose named entries the mode
// bits do not show (the group bits are then the ACL's mask).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

enum class OtherWriters : std::uint8_t {
  kNone,
  kByMode,  // anyone, or a group other than root's, by the mode bits
  kByAcl,   // an entry of the ACL, or of a directory's default ACL
};

// The mode bits alone.
bool ModeLetsOthersWrite(const struct stat& st);

// One ACL as the kernel gives it in system.posix_acl_access or
// system.posix_acl_default: a named user or group other than root's with
// write that the mask lets through, the owning group's entry when
// `owningGroup` is not root's, or others with write. An ACL that cannot be
// read as one lets others write: nothing says they may not.
bool AclLetsOthersWrite(std::string_view acl, gid_t owningGroup);

// Who else may write the directory or file of status `st` that `fd` is open on.
// A directory may be an O_PATH file descriptor: it is opened again, from itself, to be
// asked for its default ACL (which root's new files in it would take) and,
// where its group bits (an ACL's mask) let some write, its ACL. A file must be
// open for reading or writing; its ACL is asked where the group bits let some
// write. A file system without ACLs has none. Faults are of kind `op`.
std::optional<HostFault> FindOtherWriters(Sys& sys, int fd, const struct stat& st, HostOp op,
                                          OtherWriters* found);

}  // namespace yg
