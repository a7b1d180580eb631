// A file being written so that its old content is never lost: replaced by
// rename (files/replace_by_rename.h) wherever the host lets that keep the file
// as it was, else written where it stands, all at the commit
// (files/write_in_place.h). output_file.cc's WritesInPlaceAfter is the one
// place where the way is chosen. A target that is not a regular file is
// refused. The name is looked up as files/name_walk.h says: a dangling symbolic link is
// not written through, and symbolic links are followed only as protected_symlinks
// allows.
//
// The states, and what is on the disk in each (NAME is the target's name):
//
// - Closed (new, or after Commit or Discard): nothing of ours beside the
//   target. Open first removes what killed runs left of its temporaries
//   (files/temporary_names.h), then takes one of the next two ways.
// - Temporary: the new bytes go to a temporary in the target's directory, locked
//   by its writer: unnamed where the file system has such files, else named
//   `.#NAME` and 16 hexadecimal digits from the start, a name that the end
//   signals remove. The target keeps its old bytes. Commit syncs the
//   temporary and renames it over the target. A crash leaves the target
//   whole, and at most that name (an unnamed one has it only from just before
//   the rename), which the next run's sweep removes.
// - In place: when the target exists and its directory refuses the temporary or
//   the rename (EACCES, EPERM: not ours, or sticky), or the temporary cannot
//   be given the target's group (and the target opens to read and write). The
//   new bytes wait in a scratch file without a name in $TMPDIR, /var/tmp or
//   /tmp (files/scratch_file.h); a temporary whose rename was refused becomes
//   that file, its name gone. The target keeps its old bytes until the commit;
//   a crash leaves it as it was.
// - Committing in place: under the target's lock, with the end signals held,
//   the old bytes go aside to another scratch file and the new ones over them;
//   a failure puts the old ones back. A reader may see a mix of both while
//   this writes, and a SIGKILL or a power cut in that moment can leave it.
//   Old bytes that cannot be put back stay in the scratch directory as
//   `yulegram-old-NAME-` and 16 hexadecimal digits, and the fault says that
//   the file is damaged.
// - Committed: the target has the new bytes (replaced: a new file with the
//   old one's permission bits, group and, where the host lets us give it,
//   owner; in place: the same file). No temporary is left.
// - Discarded (Discard, the destructor, or a failed Commit): the temporary or
//   the scratch file is gone, and the target is as it was.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/name_walk.h"
#include "files/replace_by_rename.h"
#include "files/temporary_names.h"
#include "files/write_in_place.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

class OutputFile {
 public:
  // Every new content reaches the disk before it takes the file's name, so
  // that a power cut leaves the old file or the new one, never an empty one
  // (ext4 hides a missing sync at a rename; XFS, btrfs, f2fs and an SD card do
  // not). Synced: the rename reaches it too before Commit returns (the
  // configuration). AtomicOnly: the rename need not (the daily logon screen,
  // made again each day): after a cut, the old file may come back whole.
  // A file written in place is always synced, so that a late failure is seen
  // while the old bytes can still be put back.
  enum class Durability : std::uint8_t { kSynced, kAtomicOnly };

  // How long the commit of a file written in place waits for another of the
  // runner's writers of it before it gives up with kLockedOut.
  static constexpr std::chrono::milliseconds kLockWait{10000};

  explicit OutputFile(Sys& sys, Durability durability = Durability::kSynced,
                      std::chrono::milliseconds lockWait = kLockWait);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Makes the file, where an Open that follows finds none, no wider than the
  // file whose bytes it takes (`source`, as that file's file descriptor was found):
  // its permission bits, never a set-ID or sticky bit (a set-user-ID copy
  // of another user's program would run with the copier's rights), and its
  // group where the runner may give it that group; elsewhere the group that
  // the new file has gets no bits. The umask takes nothing more: the copy
  // is as its source was. Until its group is given the temporary has no
  // group bits. An existing file keeps its own (Open).
  void MadeFrom(const struct stat& source) { source_ = source; }

  // Makes ready to write `name`. A symbolic link stands for its target. An
  // existing file must be a regular file (kNotRegularFile otherwise) and be
  // writable now (one without any write permission bit counts as read-only,
  // even for root); its permission bits, its group and, where the host lets
  // us give it away, its owner pass to the new content.
  // Nothing here waits for another process: a pipe is refused, not opened.
  // `walked`, a walk of `name` for writing that the caller has just made,
  // stands for the first look's own.
  std::optional<HostFault> Open(std::string_view name, WalkedName* walked = nullptr);
  // All the bytes: one host write to the temporary (or to the scratch file
  // of a file written in place).
  std::optional<HostFault> Write(const void* data, std::size_t size);
  // Puts the new content in place. On a fault nothing of it is left behind
  // and the target is as it was.
  std::optional<HostFault> Commit();
  // Gives up: the temporary goes, the target stays as it was.
  void Discard();

  // Whether `name` could be written, found out without writing anything: the
  // look that Open takes at it (no leftover is removed), and for a missing
  // file whether its directory takes a temporary, asked with one that leaves no
  // name. The directory keeps its entries and their times. `directory` gets the
  // directory the walk reached, symbolic links followed ("" or ending in '/'), when it
  // got that far.
  std::optional<HostFault> Check(std::string_view name, std::string* directory);

  bool isOpen() const { return mode_ != Mode::kClosed; }
  bool writesInPlace() const { return mode_ == Mode::kInPlace; }
  // The file that is being replaced: the name with its symbolic links followed.
  std::string target() const { return found_.dirPrefix + found_.name; }

 private:
  enum class Mode : std::uint8_t { kClosed, kTemporary, kInPlace };

  // What killed runs left beside the file goes while it is looked at, or stays.
  enum class Leftovers : std::uint8_t { kRemoved, kKept };

  std::optional<HostFault> Look(std::string_view name, Leftovers leftovers,
                                WalkedName* walked = nullptr);
  std::optional<HostFault> LookAt(std::string_view name, Leftovers leftovers, WalkedName* walked);
  std::optional<HostFault> Prepare();
  std::optional<HostFault> PassAttributes();
  std::optional<HostFault> NarrowToSource();
  std::optional<HostFault> StartInPlace();
  std::optional<HostFault> TakeTemporaryInPlace();

  Sys& sys_;
  Durability durability_;
  Mode mode_ = Mode::kClosed;
  WalkedName found_;  // the target's directory and name
  bool existed_ = false;
  struct stat old_ {};                 // the target's, when it existed
  std::optional<struct stat> source_;  // the file a new one is made from
  ReplaceByRename replacement_;
  WriteInPlace inPlace_;
  std::size_t written_ = 0;  // the bytes Write has put in the new content
};

}  // namespace yg
