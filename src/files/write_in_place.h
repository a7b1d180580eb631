// A file written where it stands, for when it cannot be replaced
// (files/output_file.h says when). The new bytes wait in a scratch file
// (files/scratch_file.h) until the commit, which keeps the old bytes in a
// journal of the runner's (files/journal.h) and makes it durable, reserves the
// room for the new bytes, writes them, and puts the old bytes back if any step
// fails; the end signals wait for it. A run killed outright (SIGKILL) in that
// moment leaves the journal, from which the next run puts the old bytes back
// (files/journal_recovery.h), so that a reader finds the old file or the new
// one once that run has started. When even the put-back fails, the fault says
// that the file is damaged and where its old bytes are. Memory stays the same
// whatever the size.
//
// One of the runner's writers at a time writes a file: a commit waits a
// bounded time while a live journal of the runner's names the same file. No
// lock on the file itself is asked for, which any user who may read it could
// hold.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/name_walk.h"
#include "system/end_signals.h"
#include "system/fd.h"
#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

class WriteInPlace {
 public:
  WriteInPlace(Sys& sys, std::chrono::milliseconds lockWait) : sys_(sys), lockWait_(lockWait) {}
  WriteInPlace(const WriteInPlace&) = delete;
  WriteInPlace& operator=(const WriteInPlace&) = delete;

  // Opens the file that `found` holds to read and write (unreadable, its old
  // bytes could not be kept to put back), and a scratch file for the new bytes.
  std::optional<HostFault> Start(const WalkedName& found);
  // Opens the file, its new bytes already in `staged`.
  std::optional<HostFault> Take(const WalkedName& found, Fd staged);
  // Where the new bytes wait.
  int stagingFd() const { return staged_.get(); }

  // Writes the new bytes over the file; on a fault the file has its old bytes,
  // or the fault says it is damaged and where they are.
  std::optional<HostFault> Commit();
  // Gives up: the file stays as it was.
  void Discard();

 private:
  std::optional<HostFault> OpenTarget(const WalkedName& found);
  std::optional<HostFault> HeadFor(int target, int staged, off_t newSize, std::vector<char>& block,
                                   JournalHead* head);
  // Waits while another of the runner's writers writes the file, then makes
  // the journal, with the end signals held from then on.
  std::optional<HostFault> TakeTurn(int target, JournalHead* head, std::vector<char>& block,
                                    std::optional<EndSignalsHeld>* held, Journal* journal);
  bool SizeStays(int target, off_t size);
  HostFault Damaged(HostFault fault, Journal& journal, std::vector<char>& block);

  Sys& sys_;
  std::chrono::milliseconds lockWait_;
  Fd target_;                 // the file, open to read and write
  Fd staged_;                 // its new content
  std::string targetPath_;    // its name, as a message shows it
  std::string base_;          // its last name
  std::string absolutePath_;  // its absolute path, for its journal
};

}  // namespace yg
