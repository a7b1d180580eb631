// A file written where it stands, for when it cannot be replaced
// (files/output_file.h says when). The new bytes wait in a scratch file
// (files/scratch_file.h) until the commit, which, under the file's lock (one
// writer at a time, waited for a bounded time), keeps the old bytes in another
// scratch file, reserves the room for the new ones, writes them, and puts the
// old bytes back if any step fails; the end signals wait for it. When even
// that fails, the fault says that the file is damaged, and its old bytes are
// kept under a name beside the scratch files (files/scratch_file.h). Memory stays
// the same whatever the size. A reader can see a mix of old and new bytes only
// while that commit writes, or puts the old bytes back; a process killed
// outright (SIGKILL) in that moment can leave the mix.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "files/name_walk.h"
#include "system/handle.h"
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
  std::optional<HostFault> Take(const WalkedName& found, Handle staged);
  // Where the new bytes wait.
  int stagingFd() const { return staged_.get(); }

  // Writes the new bytes over the file; on a fault the file has its old bytes,
  // or the fault says it is damaged and where they are.
  std::optional<HostFault> Commit();
  // Gives up: the file stays as it was.
  void Discard();

 private:
  // The file's old bytes, aside in a scratch file.
  struct OldBytes {
    Handle aside;
    off_t size = 0;
    std::string folder;  // where the scratch file is
  };

  HostFault Damaged(HostFault fault, const OldBytes& old);

  Sys& sys_;
  std::chrono::milliseconds lockWait_;
  Handle target_;      // the file, open to read and write
  Handle staged_;      // its new content
  std::string shown_;  // its name, as a message shows it
  std::string base_;   // its last name
};

}  // namespace yg
