#include "files/write_in_place.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "clock/whole_sleep.h"
#include "files/byte_copy.h"
#include "files/file_lock.h"
#include "files/journal_recovery.h"
#include "files/scratch_file.h"
#include "files/temporary_names.h"

namespace yg {
namespace {

struct Sizes {
  off_t old = 0;   // the file's
  off_t next = 0;  // its new content's
};

// Over the file-size limit, a write would fail part-way (or the signal end
// the process): refused before a byte moves. The journal holds the old bytes
// after its head.
std::optional<HostFault> CheckSizeLimit(const JournalHead& head) {
  struct rlimit limit {};
  const off_t journalSize = static_cast<off_t>(EncodeJournalHead(head).size()) + head.oldSize;
  const off_t most = std::max(journalSize, head.newSize);
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(most) > limit.rlim_cur) {
    return HostFault{HostOp::kWrite, EFBIG};
  }
  return std::nullopt;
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
  if (auto fault = CopyRange(sys, {staged, 0, target, 0, sizes.next}, block, &copied)) {
    return fault;
  }
  if (copied != sizes.next) return HostFault{HostOp::kRead, EIO};
  if (sizes.next < sizes.old && sys.Ftruncate(target, sizes.next) != 0) {
    return HostFault{HostOp::kWrite, errno};
  }
  if (sys.Fsync(target) != 0) return HostFault{HostOp::kWrite, errno};
  return std::nullopt;
}

// The old bytes back where they were (their blocks are still the file's):
// whether the file has them again, on the disk.
bool PutOldBytesBack(Sys& sys, int target, const Journal& journal, off_t kept,
                     std::vector<char>& block) {
  off_t copied = 0;
  return !CopyRange(sys, {journal.fd(), journal.oldBytesAt(), target, 0, kept}, block, &copied) &&
         copied == kept && sys.Ftruncate(target, kept) == 0 && sys.Fsync(target) == 0;
}

}  // namespace

std::optional<HostFault> WriteInPlace::OpenTarget(const WalkedName& found) {
  targetPath_ = found.dirPrefix + found.name;
  base_ = found.name;
  if (auto fault = AbsolutePathOf(sys_, found.dirPrefix, found.name, &absolutePath_)) return fault;
  return OpenWalked(sys_, found, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, HostOp::kOpenWrite,
                    &target_);
}

std::optional<HostFault> WriteInPlace::Start(const WalkedName& found) {
  if (auto fault = OpenTarget(found)) return fault;
  if (OpenScratch(sys_, &staged_)) {
    target_.Reset();
    return HostFault{HostOp::kOpenWrite, kNoRoomForOldBytes};
  }
  return std::nullopt;
}

std::optional<HostFault> WriteInPlace::Take(const WalkedName& found, Fd staged) {
  if (auto fault = OpenTarget(found)) return fault;
  staged_ = std::move(staged);
  return std::nullopt;
}

std::optional<HostFault> WriteInPlace::TakeTurn(int target, JournalHead* head,
                                                std::vector<char>& block,
                                                std::optional<EndSignalsHeld>* held,
                                                Journal* journal) {
  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  TemporaryNames pauses;
  struct stat st {};
  if (sys_.Fstat(target, &st) != 0) return HostFault{HostOp::kRead, errno};
  for (;;) {
    // Nothing has moved yet: an end signal may still end the run while it waits.
    auto fault = WaitUntil(deadline, HostOp::kWrite, [&](bool* busy) {
      return CheckOtherWriters(sys_, target, st, -1, block, busy);
    });
    if (fault) return fault;
    // The size now, after any other writer: the journal's head says it.
    if (sys_.Fstat(target, &st) != 0) return HostFault{HostOp::kRead, errno};
    head->oldSize = st.st_size;
    if ((fault = CheckSizeLimit(*head))) return fault;
    // From its journal on, an end signal waits until the file is whole again.
    held->emplace();
    if ((fault = journal->Create(*head))) return fault;
    bool busy = false;
    fault = CheckOtherWriters(sys_, target, st, journal->fd(), block, &busy);
    if (!fault && !busy && SizeStays(target, head->oldSize)) return std::nullopt;
    journal->Remove();
    if (fault) return fault;
    held->reset();
    if (std::chrono::steady_clock::now() >= deadline) return HostFault{HostOp::kWrite, kLockedOut};
    // Another writer made its journal in the same moment: both step back, each
    // for a while of its own.
    if (busy) SleepWhole(timespec{0, static_cast<long>(1 + pauses.Draw() % 8) * 1000000L});
  }
}

bool WriteInPlace::SizeStays(int target, off_t size) {
  // Another writer that ended since the size was taken has changed it.
  struct stat now {};
  return sys_.Fstat(target, &now) == 0 && now.st_size == size;
}

std::optional<HostFault> WriteInPlace::Commit() {
  Fd target = std::move(target_);
  Fd staged = std::move(staged_);
  const int fd = target.get();
  struct stat next {};
  if (sys_.Fstat(staged.get(), &next) != 0) return HostFault{HostOp::kRead, errno};
  std::vector<char> block;
  try {
    block.resize(kCopyBlock);
  } catch (const std::bad_alloc&) {
    return HostFault{HostOp::kWrite, ENOMEM};
  }
  JournalHead head;
  if (auto fault = HeadFor(fd, staged.get(), next.st_size, block, &head)) return fault;
  std::optional<EndSignalsHeld> held;
  Journal journal(sys_);
  if (auto fault = TakeTurn(fd, &head, block, &held, &journal)) return fault;
  const Sizes sizes{head.oldSize, head.newSize};
  if (auto fault = journal.KeepOldBytes(fd, block)) {
    journal.Remove();
    return fault;
  }
  if (auto fault = ReserveRoom(sys_, fd, sizes)) {
    // The old bytes are untouched; whatever the refused reservation added goes.
    if (sys_.Ftruncate(fd, sizes.old) != 0) return Damaged(*fault, journal, block);
    journal.Remove();
    return fault;
  }
  if (auto fault = WriteNewBytes(sys_, fd, staged.get(), sizes, block)) {
    if (!PutOldBytesBack(sys_, fd, journal, sizes.old, block)) {
      return Damaged(*fault, journal, block);
    }
    journal.Remove();
    return fault;
  }
  journal.Remove();
  (void)target.Release();
  if (sys_.Close(fd) != 0 && errno != EINTR) return HostFault{HostOp::kClose, errno};
  return std::nullopt;
}

std::optional<HostFault> WriteInPlace::HeadFor(int target, int staged, off_t newSize,
                                               std::vector<char>& block, JournalHead* head) {
  struct stat st {};
  if (sys_.Fstat(target, &st) != 0) return HostFault{HostOp::kRead, errno};
  head->target = absolutePath_;
  head->device = st.st_dev;
  head->inode = st.st_ino;
  head->oldSize = st.st_size;
  head->newSize = newSize;
  // Refused before a byte moves, and before the new bytes are read to be summed.
  if (auto fault = CheckSizeLimit(*head)) return fault;
  ByteSum sum;
  if (!SumRange(sys_, staged, 0, newSize, block, &sum)) return HostFault{HostOp::kRead, EIO};
  head->newSum = sum.value();
  return std::nullopt;
}

HostFault WriteInPlace::Damaged(HostFault fault, Journal& journal, std::vector<char>& block) {
  // The operator gets the old bytes from a copy under a name beside the
  // journal; without one, the journal stays for the next run to put them back.
  fault.damaged = true;
  fault.where = targetPath_;
  fault.oldBytesAt = journal.KeepCopy("old-" + base_, block);
  if (fault.oldBytesAt.empty()) {
    fault.oldBytesAt = journal.path();
    fault.oldBytesInJournal = true;
  } else {
    journal.Remove();
  }
  return fault;
}

void WriteInPlace::Discard() {
  staged_.Reset();
  target_.Reset();
}

}  // namespace yg
