// A file being written so that its old content is never lost half way: the new
// bytes go to a temporary file beside the target, which replaces the target in
// one rename once they are all on the disk. A target that is not an ordinary
// file (a device) is written in place, as it has no content to keep, and so is
// a writable file in a folder where no temporary may be made.
#pragma once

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
  enum class Durability : std::uint8_t { kSynced, kAtomicOnly };

  explicit OutputFile(Sys& sys, Durability durability = Durability::kSynced);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Makes ready to write `name`. A symbolic link stands for its target. An
  // existing file must be writable now (one without any write permission bit
  // counts as read-only, even for root); its permission bits and owner pass
  // to the new content.
  std::optional<HostFault> Open(std::string_view name);
  // One host write of all the bytes.
  std::optional<HostFault> Write(const void* data, std::size_t size);
  // Puts the new content in place. On a fault nothing of it is left behind
  // and the target is as it was.
  std::optional<HostFault> Commit();
  // Gives up: the temporary goes, the target stays as it was.
  void Discard();

  bool isOpen() const { return fd_ >= 0; }
  // The file that is being replaced: the name with its links followed.
  const std::string& target() const { return target_; }
  // The temporary that holds the new content until Commit; empty when writing in place.
  const std::string& temporary() const { return temp_; }

 private:
  std::optional<HostFault> FollowLinks(std::string name);
  std::optional<HostFault> CreateTemporary(const std::string& folder, std::string_view base,
                                           const struct stat* old);
  void SyncFolder();
  // Writing in place: the old content goes at the first write, or at the end.
  std::optional<HostFault> WriteInPlace();
  std::optional<HostFault> CutIfPending();
  std::string NextSuffix();

  Sys& sys_;
  Durability durability_;
  int fd_ = -1;
  bool cutPending_ = false;
  std::string target_;
  std::string temp_;
  std::uint64_t seed_;
};

// The folder part of a name with its slash ("" for a name without one) and the rest.
std::string_view FolderPart(std::string_view name);
std::string_view BasePart(std::string_view name);

}  // namespace yg
