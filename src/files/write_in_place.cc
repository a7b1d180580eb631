#include "files/write_in_place.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "files/file_lock.h"
#include "files/scratch_file.h"
#include "system/end_signals.h"

namespace yg {
namespace {

// The bytes a file written in place moves at a time.
constexpr std::size_t kCopyBlock = 256 * 1024;

struct Sizes {
  off_t old = 0;   // the file's
  off_t next = 0;  // its new content's
};

// Copies size bytes from the start of one file to the start of another: pread
// and pwrite, or a sequential write where `append` says so. Stops early where
// the source ends; *copied says how far it came. Read faults are kRead.
std::optional<HostFault> CopyBytes(Sys& sys, int from, int to, off_t size, bool append,
                                   std::vector<char>& block, off_t* copied) {
  off_t done = 0;
  *copied = 0;
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(size - done, block.size()));
    const ssize_t n = sys.Pread(from, block.data(), want, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFault{HostOp::kRead, errno};
    if (n == 0) break;
    std::size_t put = 0;
    while (put < static_cast<std::size_t>(n)) {
      const ssize_t m = append
                            ? sys.Write(to, block.data() + put, static_cast<std::size_t>(n) - put)
                            : sys.Pwrite(to, block.data() + put, static_cast<std::size_t>(n) - put,
                                         done + static_cast<off_t>(put));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) return HostFault{HostOp::kWrite, errno};
      if (m == 0) return HostFault{HostOp::kWrite, ENOSPC};
      put += static_cast<std::size_t>(m);
    }
    done += n;
    *copied = done;
  }
  return std::nullopt;
}

std::optional<HostFault> MeasureSizes(Sys& sys, int target, int staged, Sizes* sizes) {
  struct stat now {};
  struct stat next {};
  if (sys.Fstat(target, &now) != 0 || sys.Fstat(staged, &next) != 0) {
    return HostFault{HostOp::kRead, errno};
  }
  sizes->old = now.st_size;
  sizes->next = next.st_size;
  // Over the file-size limit, a write would fail part-way (or the signal end
  // the process): refused before a byte moves.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(std::max(sizes->old, sizes->next)) > limit.rlim_cur) {
    return HostFault{HostOp::kWrite, EFBIG};
  }
  return std::nullopt;
}

// The old bytes aside, where the run's own failure cannot take them: *kept
// says how many there were, and `folder` where they are.
std::optional<HostFault> KeepOldBytes(Sys& sys, int target, off_t size, std::vector<char>& block,
                                      Handle* aside, off_t* kept, std::string* folder) {
  if (OpenScratch(sys, aside, folder)) return HostFault{HostOp::kWrite, kNoRoomForOldBytes};
  auto fault = CopyBytes(sys, target, aside->get(), size, true, block, kept);
  if (fault && fault->op == HostOp::kWrite) fault->err = kNoRoomForOldBytes;
  return fault;
}

// The room for the new content, taken before the old content is touched.
std::optional<HostFault> ReserveRoom(Sys& sys, int target, Sizes sizes) {
  if (sizes.next <= sizes.old || sys.Fallocate(target, 0, sizes.next) == 0) return std::nullopt;
  const int err = errno;
  // A file system that cannot reserve is written all the same.
  if (err == EOPNOTSUPP || err == ENOSYS) return std::nullopt;
  return HostFault{HostOp::kWrite, err};
}

std::optional<HostFault> WriteNewBytes(Sys& sys, int target, int staged, Sizes sizes,
                                       std::vector<char>& block) {
  off_t copied = 0;
  if (auto fault = CopyBytes(sys, staged, target, sizes.next, false, block, &copied)) return fault;
  if (copied != sizes.next) return HostFault{HostOp::kRead, EIO};
  if (sizes.next < sizes.old && sys.Ftruncate(target, sizes.next) != 0) {
    return HostFault{HostOp::kWrite, errno};
  }
  if (sys.Fsync(target) != 0) return HostFault{HostOp::kWrite, errno};
  return std::nullopt;
}

// The old bytes back where they were (their blocks are still the file's):
// whether the file has them again, on the disk.
bool PutOldBytesBack(Sys& sys, int target, int aside, off_t kept, std::vector<char>& block) {
  off_t copied = 0;
  return !CopyBytes(sys, aside, target, kept, false, block, &copied) && copied == kept &&
         sys.Ftruncate(target, kept) == 0 && sys.Fsync(target) == 0;
}

}  // namespace

std::optional<HostFault> WriteInPlace::Start(const WalkedName& found) {
  shown_ = found.shown + found.name;
  base_ = found.name;
  Handle target;
  if (auto fault = OpenWalked(sys_, found, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                              HostOp::kOpenWrite, &target)) {
    return fault;
  }
  Handle staged;
  if (OpenScratch(sys_, &staged)) return HostFault{HostOp::kOpenWrite, kNoRoomForOldBytes};
  target_ = std::move(target);
  staged_ = std::move(staged);
  return std::nullopt;
}

std::optional<HostFault> WriteInPlace::Take(const WalkedName& found, Handle staged) {
  shown_ = found.shown + found.name;
  base_ = found.name;
  if (auto fault = OpenWalked(sys_, found, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                              HostOp::kOpenWrite, &target_)) {
    return fault;
  }
  staged_ = std::move(staged);
  return std::nullopt;
}

std::optional<HostFault> WriteInPlace::Commit() {
  Handle target = std::move(target_);
  Handle staged = std::move(staged_);
  const int fd = target.get();
  // Nothing has moved yet: an end signal may still end the run while it waits.
  if (auto fault = LockWithin(sys_, fd, lockWait_, HostOp::kWrite)) return fault;
  // An end signal waits until the file is whole again, new or old.
  EndSignalsHeld held;
  Sizes sizes;
  if (auto fault = MeasureSizes(sys_, fd, staged.get(), &sizes)) return fault;
  std::vector<char> block;
  try {
    block.resize(kCopyBlock);
  } catch (const std::bad_alloc&) {
    return HostFault{HostOp::kWrite, ENOMEM};
  }
  OldBytes old;
  if (auto fault = KeepOldBytes(sys_, fd, sizes.old, block, &old.aside, &old.size, &old.folder)) {
    return fault;
  }
  sizes.old = old.size;
  if (auto fault = ReserveRoom(sys_, fd, sizes)) {
    // The old bytes are untouched; whatever the refused reservation added goes.
    if (sys_.Ftruncate(fd, sizes.old) != 0) return Damaged(*fault, old);
    return fault;
  }
  if (auto fault = WriteNewBytes(sys_, fd, staged.get(), sizes, block)) {
    if (!PutOldBytesBack(sys_, fd, old.aside.get(), sizes.old, block)) return Damaged(*fault, old);
    return fault;
  }
  (void)target.Release();
  if (sys_.Close(fd) != 0 && errno != EINTR) return HostFault{HostOp::kClose, errno};
  return std::nullopt;
}

HostFault WriteInPlace::Damaged(HostFault fault, const OldBytes& old) {
  // The operator gets the old bytes from where they wait, under a name.
  fault.damaged = true;
  fault.where = shown_;
  fault.oldBytesAt = KeepScratch(sys_, old.aside.get(), old.size, old.folder, "old-" + base_);
  return fault;
}

void WriteInPlace::Discard() {
  staged_.Reset();
  target_.Reset();
}

}  // namespace yg
