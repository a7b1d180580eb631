// Which error number a refused host call becomes, by the kind of call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yg {

enum class HostOp : std::uint8_t {
  kOpenRead,   // opening an existing file for reading
  kOpenWrite,  // opening a file for writing, or creating it (its temporary included)
  kRead,
  kWrite,  // a write, and the flush to the disk that makes it durable
  kClose,  // closing a file descriptor, and putting a finished file in place
};

// Errno-like values for refusals that no errno of the host names.
// A name that stands for something other than a regular file (a pipe, a
// device, a socket).
inline constexpr int kNotRegularFile = 0x10000;
// A symbolic link to a name that does not exist, which is not written through.
inline constexpr int kDanglingLink = 0x10001;
// A run with root's rights met a directory or symbolic link that another user
// could have changed to point it elsewhere (HostFault::where names it).
inline constexpr int kAnotherUsersName = 0x10002;
// Another process held the file, or the lock waited for, for longer than a run
// waits.
inline constexpr int kLockedOut = 0x10003;
// A file written in place found nowhere to keep its old bytes meanwhile.
inline constexpr int kNoRoomForOldBytes = 0x10004;
// Another file took a name's place between its lookup and its open, again
// and again.
inline constexpr int kNameChanged = 0x10005;
// How many times a name is looked up and opened before kNameChanged is the answer.
inline constexpr int kMaxOpenTries = 3;

// A host call that failed: its kind and its errno. A short write is ENOSPC.
struct HostFault {
  HostOp op;
  int err;
  // For kAnotherUsersName: the name on the way; for a damaged file: its name.
  std::string where = {};
  bool throughAcl = false;  // for kAnotherUsersName: an ACL lets them, not the mode bits
  // A file written in place whose old bytes could not be put back after the
  // fault: it is damaged, and they are kept in the file oldBytesAt names, a
  // copy of them; or, where no copy could be made, the journal that the next
  // run puts them back from (oldBytesInJournal).
  bool damaged = false;
  std::string oldBytesAt = {};
  bool oldBytesInJournal = false;
};

// The error number for errno `err` met by a call of kind `op`.
std::uint16_t ErrorFor(HostOp op, int err);

// What a refusal says of the file system: it has no unnamed files
// (O_TMPFILE), or no locks (flock; an NFS mount without its lock service).
bool NoUnnamedFilesHere(int err);
bool NoLocksHere(int err);

// The host's text for an errno, and for the values above.
std::string HostErrorText(int err);
// The same, with the name a refusal found on the way, or with the damaged
// file and where its old bytes are.
std::string HostFaultText(const HostFault& fault);
// What failed and the host's text for its errno: "what: text".
std::string Why(std::string_view what, int err);

}  // namespace yg
