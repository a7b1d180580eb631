// A file replaced whole: the new bytes go to a temporary beside it, which takes
// the file's name in one rename once they are all written, so that a reader
// sees the old file or the new one, never a mix. The temporary has no name
// where the file system offers that, so that not even a killed process leaves
// it behind; it is named only for the moment before the rename. Elsewhere it is
// named from the start (files/temporary_names.h), and the end signals remove
// it (files/temporary_guard.h). Its writer holds it locked for its life.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "files/name_walk.h"
#include "files/temporary_names.h"
#include "system/fd.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// The steps of a replacement, by which one the host refused.
enum class ReplaceStep : std::uint8_t {
  kCreate,             // the temporary, in the file's directory
  kGiveOwnerAndGroup,  // the old file's owner and group to the temporary
  kGiveMode,           // its permission bits
  kSync,               // the new bytes to the disk
  kClose,              // the close that reports what the disk could not keep
  kName,               // a name for an unnamed temporary, just before the rename
  kRename,             // the rename over the file
};

struct ReplaceRefusal {
  ReplaceStep step;
  HostFault fault;
};

class ReplaceByRename {
 public:
  explicit ReplaceByRename(Sys& sys) : sys_(sys) {}
  ReplaceByRename(const ReplaceByRename&) = delete;
  ReplaceByRename& operator=(const ReplaceByRename&) = delete;

  // A temporary for the last name that `found` holds, in its directory, open to
  // read and write, with `mode` as the umask trims it.
  std::optional<HostFault> Create(const WalkedName& found, mode_t mode);
  // Whether the directory takes a temporary, asked with an unnamed one that goes
  // with its file descriptor; a directory without unnamed files cannot be asked so, and
  // the write will tell.
  std::optional<HostFault> CouldCreate(const WalkedName& found);
  // The old file's owner where the host lets us give it away, else its group
  // (a member may give a file its group): false when neither.
  bool GiveOwnerAndGroup(const struct stat& old);
  // The group alone, as the file's owner may give it (one it is a member of,
  // or the one the file has; root any): false when the host refused it.
  bool GiveGroup(gid_t group);
  std::optional<HostFault> GiveMode(mode_t bits);
  // Where the new bytes go.
  int fd() const { return file_.get(); }

  // Puts the temporary in the file's place, its bytes on the disk first;
  // `directorySynced`, the rename reaches the disk too. A refusal leaves the
  // temporary to Discard or TakeContent.
  std::optional<ReplaceRefusal> Commit(const WalkedName& found, bool directorySynced);
  // The temporary's file descriptor, its name gone: its content, for a write in place.
  Fd TakeContent(const WalkedName& found);
  // Gives up: the temporary goes, the file stays as it was.
  void Discard(const WalkedName& found);

 private:
  std::optional<HostFault> CreateNamed(const WalkedName& found, mode_t mode);
  bool StillNamed(const WalkedName& found);
  std::optional<HostFault> CloseWritten();
  std::optional<ReplaceRefusal> NameAndRename(const WalkedName& found);
  std::optional<ReplaceRefusal> RenameNamed(const WalkedName& found);
  void RemoveName(const WalkedName& found);
  void SyncDirectory(const WalkedName& found);

  Sys& sys_;
  Fd file_;           // the temporary
  std::string temp_;  // its name while it has one
  TemporaryNames names_;
};

}  // namespace yg
