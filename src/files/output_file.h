// A file being written so that its old content is never lost. It is replaced
// by rename wherever the host lets that keep the file as it was
// (files/replace_by_rename.h); a writable file in a folder that takes no
// temporary, or that refuses the rename (not ours, or sticky), is written where
// it stands, all at the commit (files/write_in_place.h); so is one whose group
// the new file could not be given. The choice between the two is made in one
// place, output_file.cc's InPlaceReasonAfter. A target that is not a regular
// file is refused.
//
// The name is looked up as files/name_walk.h says: a dangling link is not
// written through, and links are followed only as protected_symlinks allows.
// What killed runs left of its temporaries goes first (files/temporary_names.h).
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
  // file whose bytes it takes (`source`, as that file's handle was found):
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
  std::optional<HostFault> Open(std::string_view name);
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
  // file whether its folder takes a temporary, asked with one that leaves no
  // name. The folder keeps its entries and their times. `folder` gets the
  // folder the walk reached, links followed ("" or ending in '/'), when it
  // got that far.
  std::optional<HostFault> Check(std::string_view name, std::string* folder);

  bool isOpen() const { return mode_ != Mode::kClosed; }
  bool writesInPlace() const { return mode_ == Mode::kInPlace; }
  // The file that is being replaced: the name with its links followed.
  std::string target() const { return found_.shown + found_.name; }

 private:
  enum class Mode : std::uint8_t { kClosed, kTemporary, kInPlace };

  // What killed runs left beside the file goes while it is looked at, or stays.
  enum class Leftovers : std::uint8_t { kRemoved, kKept };

  std::optional<HostFault> Look(std::string_view name, Leftovers leftovers);
  std::optional<HostFault> LookAt(std::string_view name, Leftovers leftovers);
  std::optional<HostFault> Prepare();
  std::optional<HostFault> PassAttributes();
  std::optional<HostFault> NarrowToSource();
  std::optional<HostFault> StartInPlace();
  std::optional<HostFault> TakeTemporaryInPlace();

  Sys& sys_;
  Durability durability_;
  Mode mode_ = Mode::kClosed;
  WalkedName found_;  // the target's folder and name
  bool existed_ = false;
  struct stat old_ {};                 // the target's, when it existed
  std::optional<struct stat> source_;  // the file a new one is made from
  ReplaceByRename replacement_;
  WriteInPlace inPlace_;
  std::size_t written_ = 0;  // the bytes Write has put in the new content
};

}  // namespace yg
