// A file being written so that its old content is never lost: the new bytes go
// to a temporary file beside the target, which replaces the target in one
// rename once they are all written. The temporary has no name where the file
// system offers that, so that not even a killed process leaves it behind; it is
// named only for the moment before the rename. Elsewhere it is named from the
// start, and the end signals remove it (host/temporary_guard.h).
//
// A writable file in a folder that takes no temporary, or that refuses the
// rename (not ours, or sticky), is written where it stands, all at the commit:
// its new size is reserved first and its old bytes are kept, to be written back
// if any step fails; the end signals wait for it. A reader can see a mix of
// old and new bytes only while that commit writes, or puts the old bytes back;
// a process killed outright (SIGKILL) in that moment can leave the mix. A
// target that is not a regular file is refused.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/errno_map.h"
#include "host/sys.h"

namespace yg {

// A host call that failed: its kind and its errno. A short write is ENOSPC.
struct HostFault {
  HostOp op;
  int err;
};

class OutputFile {
 public:
  // Synced: the new content and the rename reach the disk before Commit returns
  // (the configuration). AtomicOnly: readers see the old or the new file whole,
  // without waiting for the disk (the daily logon screen, made again each day).
  // A file written in place is always synced, so that a late failure is seen
  // while the old bytes can still be put back.
  enum class Durability : std::uint8_t { kSynced, kAtomicOnly };

  explicit OutputFile(Sys& sys, Durability durability = Durability::kSynced);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Makes ready to write `name`. A symbolic link stands for its target. An
  // existing file must be a regular file (kNotRegularFile otherwise) and be
  // writable now (one without any write permission bit counts as read-only,
  // even for root); its permission bits and owner pass to the new content.
  // Nothing here waits for another process: a pipe is refused, not opened.
  std::optional<HostFault> Open(std::string_view name);
  // All the bytes: one host write to the temporary, or kept until the commit.
  std::optional<HostFault> Write(const void* data, std::size_t size);
  // Puts the new content in place. On a fault nothing of it is left behind
  // and the target is as it was.
  std::optional<HostFault> Commit();
  // Gives up: the temporary goes, the target stays as it was.
  void Discard();

  bool isOpen() const { return mode_ != Mode::kClosed; }
  bool writesInPlace() const { return mode_ == Mode::kInPlace; }
  // The file that is being replaced: the name with its links followed.
  const std::string& target() const { return target_; }

 private:
  enum class Mode : std::uint8_t { kClosed, kTemporary, kInPlace };

  std::optional<HostFault> FollowLinks(std::string name, struct stat* found, bool* exists);
  std::optional<HostFault> CreateTemporary(const std::string& folder, const struct stat* old);
  std::optional<HostFault> CreateNamedTemporary(mode_t mode);
  std::optional<HostFault> PassAttributes(const struct stat* old);
  std::optional<HostFault> NameAndRename();
  std::optional<HostFault> RenameTemporary();
  void RemoveTemporaryName();
  void SyncFolder();
  // Writing in place: the target is opened at Open and written at Commit.
  std::optional<HostFault> StartInPlace();
  std::optional<HostFault> TakeTemporaryInPlace();
  std::optional<HostFault> CommitInPlace();
  std::optional<HostFault> WriteAt(int fd, const std::string& bytes);
  std::string NextSuffix();

  Sys& sys_;
  Durability durability_;
  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  bool existed_ = false;
  std::string target_;
  std::string stem_;     // the temporary's name without its random suffix
  std::string temp_;     // the temporary's name while it has one
  std::string pending_;  // the new content of a file written in place
  std::uint64_t seed_;
};

}  // namespace yg
