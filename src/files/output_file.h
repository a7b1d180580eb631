// A file being written so that its old content is never lost: the new bytes go
// to a temporary file beside the target, which replaces the target in one
// rename once they are all written. The temporary has no name where the file
// system offers that, so that not even a killed process leaves it behind; it is
// named only for the moment before the rename. Elsewhere it is named from the
// start, and the end signals remove it (files/temporary_guard.h). A temporary
// is locked (flock) by its writer for its life, which tells a live run's
// temporary from one that a killed run left.
//
// The name is looked up as files/name_walk.h says: a dangling link is not
// written through, and links are followed only as protected_symlinks allows.
//
// A writable file in a folder that takes no temporary, or that refuses the
// rename (not ours, or sticky), is written where it stands, all at the commit;
// so is one whose group the new file could not be given. The new bytes wait in
// a scratch file until then (files/scratch_file.h), and the commit, under the
// file's lock (one writer at a time, waited for a bounded time), copies the old
// bytes to another scratch file, reserves the new size, writes, and puts the
// old bytes back if any step fails; the end signals wait for it. Memory stays
// the same whatever the size. A reader can see a mix of old and new bytes only
// while that commit writes, or puts the old bytes back; a process killed
// outright (SIGKILL) in that moment can leave the mix. A target that is not a
// regular file is refused.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/name_walk.h"
#include "system/handle.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

class OutputFile {
 public:
  // Synced: the new content and the rename reach the disk before Commit returns
  // (the configuration). AtomicOnly: readers see the old or the new file whole,
  // without waiting for the disk (the daily logon screen, made again each day).
  // A file written in place is always synced, so that a late failure is seen
  // while the old bytes can still be put back.
  enum class Durability : std::uint8_t { kSynced, kAtomicOnly };

  // How long the commit of a file written in place waits for another
  // process's lock on it before it gives up with kLockedOut.
  static constexpr std::chrono::milliseconds kLockWait{10000};

  explicit OutputFile(Sys& sys, Durability durability = Durability::kSynced,
                      std::chrono::milliseconds lockWait = kLockWait);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Makes ready to write `name`. A symbolic link stands for its target. An
  // existing file must be a regular file (kNotRegularFile otherwise) and be
  // writable now (one without any write permission bit counts as read-only,
  // even for root); its permission bits, its group and, where the host lets
  // us give it away, its owner pass to the new content.
  // Nothing here waits for another process: a pipe is refused, not opened.
  std::optional<HostFault> Open(std::string_view name);
  // All the bytes: one host write to the temporary (or to the scratch file
  // of a file written in place).
  std::optional<HostFault> Write(const void* data, std::size_t size);
  // Puts the new content in place. On a fault nothing of it is left behind
  // and the target is as it was.
  std::optional<HostFault> Commit();
  // Gives up: the temporary goes, the target stays as it was.
  void Discard();

  bool isOpen() const { return mode_ != Mode::kClosed; }
  bool writesInPlace() const { return mode_ == Mode::kInPlace; }
  // The file that is being replaced: the name with its links followed.
  std::string target() const { return found_.shown + found_.name; }

 private:
  enum class Mode : std::uint8_t { kClosed, kTemporary, kInPlace };

  std::optional<HostFault> LookAt(std::string_view name);
  std::optional<HostFault> CreateTemporary();
  std::optional<HostFault> CreateNamedTemporary(mode_t mode);
  bool StillNamed();
  std::optional<HostFault> PassAttributes();
  std::optional<HostFault> NameAndRename();
  std::optional<HostFault> RenameTemporary();
  void RemoveTemporaryName();
  void SyncFolder();
  // Writing in place: the target is opened at Open and written at Commit.
  std::optional<HostFault> StartInPlace();
  std::optional<HostFault> TakeTemporaryInPlace();
  std::optional<HostFault> CommitInPlace();
  std::optional<HostFault> LockForCommit(int fd);
  std::string NextSuffix();

  Sys& sys_;
  Durability durability_;
  std::chrono::milliseconds lockWait_;
  Mode mode_ = Mode::kClosed;
  WalkedName found_;  // the target's folder and name
  bool existed_ = false;
  struct stat old_ {};       // the target's, when it existed
  Handle file_;              // the temporary, or the new content of a file written in place
  Handle target_;            // a file written in place, open to read and write
  std::string stem_;         // the temporary's name without its random suffix
  std::string temp_;         // the temporary's name while it has one
  std::size_t written_ = 0;  // the bytes Write has put in file_
  std::uint64_t seed_;
};

// The start of the names of the temporaries of `base`: "." and up to 200
// bytes of it and "."; six letters or digits follow.
std::string TemporaryStem(std::string_view base);

// Removes what killed runs left of the temporaries of the file a walk found,
// in its folder, and nothing else: regular files of one link, named as its
// temporaries are, the runner's own, that no live run holds locked. A folder
// that cannot be listed, or a file system without locks, keeps them.
void RemoveLeftoverTemporaries(Sys& sys, const WalkedName& found);
// The same for a file known by its name.
void RemoveLeftoverTemporaries(Sys& sys, std::string_view name);

}  // namespace yg
