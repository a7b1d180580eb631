#include "files/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "clock/whole_sleep.h"
#include "files/scratch_file.h"
#include "files/temporary_guard.h"
#include "system/end_signals.h"

namespace yg {
namespace {

constexpr int kMaxTemporaryTries = 100;
constexpr std::size_t kSuffixLength = 6;
// Leaves room for the dot and suffix within a file name of 255 bytes.
constexpr std::size_t kMaxBaseInTemporary = 200;
// The bytes a file written in place moves at a time.
constexpr std::size_t kCopyBlock = 256 * 1024;

bool NoUnnamedFilesHere(int err) {
  // Kernels and file systems without unnamed files answer one of these.
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

bool NoLocksHere(int err) {
  // A file system without locks (an NFS mount without its lock service).
  return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS;
}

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

void SleepMs(long ms) {
  SleepWhole(timespec{ms / 1000, (ms % 1000) * 1000000L});
}

}  // namespace

std::string TemporaryStem(std::string_view base) {
  return "." + std::string(base.substr(0, kMaxBaseInTemporary)) + ".";
}

namespace {

bool IsTemporaryName(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + kSuffixLength || name.compare(0, stem.size(), stem) != 0) {
    return false;
  }
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

// Removes one leftover if it is one: looked at without following it, opened
// as what was looked at, and taken only under its lock.
void RemoveIfLeftOver(Sys& sys, const WalkedName& folder, const std::string& name, uid_t runner) {
  WalkedName entry;
  entry.name = name;
  const int looked =
      OpenRetrying(sys, folder.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (looked < 0) return;
  {
    Handle step(sys, looked);
    if (sys.Fstat(looked, &entry.st) != 0) return;
  }
  if (!S_ISREG(entry.st.st_mode) || entry.st.st_nlink != 1 || entry.st.st_uid != runner) return;
  // OpenWalked takes the folder from the walk; this one is borrowed, not owned.
  entry.folder = Handle(sys, ::fcntl(folder.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!entry.folder.valid()) return;
  Handle file;
  const int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (OpenWalked(sys, entry, O_RDONLY | flags, HostOp::kOpenRead, &file) &&
      OpenWalked(sys, entry, O_WRONLY | flags, HostOp::kOpenRead, &file)) {
    return;
  }
  // A live run holds its temporary locked; a file system without locks
  // cannot tell, and keeps it.
  if (sys.Flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  Handle again;
  if (OpenWalked(sys, entry, O_PATH, HostOp::kOpenRead, &again)) return;
  EndSignalsHeld held;
  sys.Unlink(folder.folder.get(), name.c_str());
}

}  // namespace

void RemoveLeftoverTemporaries(Sys& sys, const WalkedName& found) {
  const int fd = OpenRetrying(sys, found.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  std::vector<std::string> names;
  {
    Handle listed(sys, fd);
    if (sys.ListFolder(fd, &names) != 0) return;
  }
  const std::string stem = TemporaryStem(found.name);
  const uid_t runner = sys.EffectiveUser();
  for (const std::string& name : names) {
    if (IsTemporaryName(name, stem)) RemoveIfLeftOver(sys, found, name, runner);
  }
}

void RemoveLeftoverTemporaries(Sys& sys, std::string_view name) {
  WalkedName found;
  if (!WalkName(sys, name, HostOp::kOpenRead, &found) && found.exists) {
    RemoveLeftoverTemporaries(sys, found);
  }
}

OutputFile::OutputFile(Sys& sys, Durability durability, std::chrono::milliseconds lockWait)
    : sys_(sys), durability_(durability), lockWait_(lockWait) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  seed_ = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
          (static_cast<std::uint64_t>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(this);
}

std::string OutputFile::NextSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    // xorshift64*: enough to make a clash with another writer unlikely; O_EXCL settles the rest.
    seed_ ^= seed_ >> 12;
    seed_ ^= seed_ << 25;
    seed_ ^= seed_ >> 27;
    suffix += kChars[(seed_ * 2685821657736338717ull >> 58) % (sizeof kChars - 1)];
  }
  return suffix;
}

std::optional<HostFault> OutputFile::Open(std::string_view name) {
  Discard();
  written_ = 0;
  std::optional<HostFault> fault;
  // Another file put in the name's place between the walk and the open: again.
  for (int attempt = 0; attempt < kMaxOpenTries; ++attempt) {
    fault = LookAt(name);
    if (!fault || fault->err != kNameChanged) break;
  }
  if (fault) return fault;
  return CreateTemporary();
}

std::optional<HostFault> OutputFile::LookAt(std::string_view name) {
  existed_ = false;
  if (auto fault = WalkName(sys_, name, HostOp::kOpenWrite, &found_)) return fault;
  if (found_.name == "." || found_.name == "..") return HostFault{HostOp::kOpenWrite, EISDIR};
  if (found_.exists) {
    if (S_ISDIR(found_.st.st_mode)) return HostFault{HostOp::kOpenWrite, EISDIR};
    // A pipe or a device is never opened: the open alone could wait or act.
    if (!S_ISREG(found_.st.st_mode)) return HostFault{HostOp::kOpenWrite, kNotRegularFile};
  }
  stem_ = TemporaryStem(found_.name);
  RemoveLeftoverTemporaries(sys_, found_);
  if (!found_.exists) return std::nullopt;

  // Opening the existing file for writing, without cutting it, is the test
  // that it may be written: a busy program or a read-only medium refuse it here.
  Handle probe;
  if (auto fault = OpenWalked(sys_, found_, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                              HostOp::kOpenWrite, &probe)) {
    return fault;
  }
  if (sys_.Fstat(probe.get(), &old_) != 0) return HostFault{HostOp::kOpenWrite, errno};
  if ((old_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return HostFault{HostOp::kOpenWrite, EACCES};
  }
  existed_ = true;
  return std::nullopt;
}

std::optional<HostFault> OutputFile::CreateTemporary() {
  // A new file gets the ordinary mode that the umask trims; a replacement
  // starts private and takes the old file's bits below.
  const mode_t mode = existed_ ? 0600 : 0666;
  const int fd =
      OpenRetrying(sys_, found_.folder.get(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
  if (fd >= 0) {
    file_ = Handle(sys_, fd);
    // Taken before it has a name: a later run never takes it for a leftover.
    (void)sys_.Flock(fd, LOCK_EX | LOCK_NB);
    mode_ = Mode::kTemporary;
    return PassAttributes();
  }
  const int err = errno;
  // A writable file in a folder that takes no new names (not ours) can only
  // be written where it stands, as a plain open would.
  if (existed_ && (err == EACCES || err == EPERM)) return StartInPlace();
  if (!NoUnnamedFilesHere(err)) return HostFault{HostOp::kOpenWrite, err};
  if (auto fault = CreateNamedTemporary(mode)) {
    if (existed_ && (fault->err == EACCES || fault->err == EPERM)) return StartInPlace();
    return fault;
  }
  return PassAttributes();
}

std::optional<HostFault> OutputFile::CreateNamedTemporary(mode_t mode) {
  for (int attempt = 0; attempt < kMaxTemporaryTries; ++attempt) {
    std::string temp = stem_ + NextSuffix();
    EndSignalsHeld held;
    const int fd =
        OpenRetrying(sys_, found_.folder.get(), temp.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return HostFault{HostOp::kOpenWrite, errno};
    }
    file_ = Handle(sys_, fd);
    temp_ = std::move(temp);
    ArmTemporaryGuard(found_.folder.get(), temp_.c_str());
    // Ours once it is locked and still under its name: a later run that took
    // it for a leftover before the lock holds it or has removed it, and
    // another name is tried. (Where there are no locks, none is taken.)
    const bool locked = sys_.Flock(fd, LOCK_EX | LOCK_NB) == 0;
    if ((!locked && !NoLocksHere(errno)) || !StillNamed()) {
      file_.Reset();
      temp_.clear();
      DisarmTemporaryGuard();
      continue;
    }
    mode_ = Mode::kTemporary;
    return std::nullopt;
  }
  return HostFault{HostOp::kOpenWrite, EEXIST};
}

bool OutputFile::StillNamed() {
  struct stat mine {};
  struct stat there {};
  if (sys_.Fstat(file_.get(), &mine) != 0) return false;
  const int named =
      OpenRetrying(sys_, found_.folder.get(), temp_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (named < 0) return false;
  const bool same =
      sys_.Fstat(named, &there) == 0 && there.st_ino == mine.st_ino && there.st_dev == mine.st_dev;
  sys_.Close(named);
  return same;
}

std::optional<HostFault> OutputFile::PassAttributes() {
  if (!existed_) return std::nullopt;
  // The owner only where the host lets us give it away; the group wherever it
  // can be kept (a member may give a file its group); the bits always.
  if (sys_.Fchown(file_.get(), old_.st_uid, old_.st_gid) != 0 &&
      sys_.Fchown(file_.get(), static_cast<uid_t>(-1), old_.st_gid) != 0) {
    // Nor the group: the file keeps both where it stands, if it can be
    // written there; a file that only its replacement can update loses them.
    Handle temporary = std::move(file_);
    const std::string temp = std::move(temp_);
    const Mode mode = mode_;
    temp_.clear();
    if (!StartInPlace()) {
      if (!temp.empty()) {
        EndSignalsHeld held;
        sys_.Unlink(found_.folder.get(), temp.c_str());
        DisarmTemporaryGuard();
      }
      return std::nullopt;
    }
    file_ = std::move(temporary);
    temp_ = temp;
    mode_ = mode;
  }
  if (sys_.Fchmod(file_.get(), old_.st_mode & 07777) != 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kOpenWrite, err};
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::StartInPlace() {
  Handle target;
  // Unreadable, the old bytes could not be kept to put back.
  if (auto fault = OpenWalked(sys_, found_, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                              HostOp::kOpenWrite, &target)) {
    return fault;
  }
  Handle staged;
  if (OpenScratch(sys_, &staged)) return HostFault{HostOp::kOpenWrite, kNoRoomForOldBytes};
  target_ = std::move(target);
  file_ = std::move(staged);
  mode_ = Mode::kInPlace;
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Write(const void* data, std::size_t size) {
  ssize_t n;
  do {
    n = sys_.Write(file_.get(), data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return HostFault{HostOp::kWrite, errno};
  written_ += static_cast<std::size_t>(n);
  if (static_cast<std::size_t>(n) < size) {
    // A short write is a full disk, or the file-size limit reached.
    struct rlimit limit {};
    const bool overLimit = getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                           limit.rlim_cur != RLIM_INFINITY &&
                           written_ + (size - static_cast<std::size_t>(n)) > limit.rlim_cur;
    return HostFault{HostOp::kWrite, overLimit ? EFBIG : ENOSPC};
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Commit() {
  if (mode_ == Mode::kInPlace) return CommitInPlace();
  if (durability_ == Durability::kSynced && sys_.Fsync(file_.get()) != 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kWrite, err};
  }
  // The close is where a file system reports what its writes could not keep,
  // so it comes before the rename. The file stays reachable, and locked, by a
  // copy of its handle: an unnamed one until it is named and renamed at once,
  // so that only SIGKILL can come between.
  const int copy = ::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kClose, err};
  }
  const int fd = file_.Release();
  file_ = Handle(sys_, copy);
  if (sys_.Close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kClose, err};
  }
  const bool unnamed = temp_.empty();
  std::optional<HostFault> fault = unnamed ? NameAndRename() : RenameTemporary();
  if (fault) {
    // A folder may refuse the rename over a file that is ours to write (a
    // sticky folder and someone else's file): then the file takes it in place.
    if (existed_ && !temp_.empty() && (fault->err == EPERM || fault->err == EACCES)) {
      return TakeTemporaryInPlace();
    }
    Discard();
    return fault;
  }
  file_.Reset();
  mode_ = Mode::kClosed;
  if (durability_ == Durability::kSynced) SyncFolder();
  return std::nullopt;
}

std::optional<HostFault> OutputFile::NameAndRename() {
  // The rename needs a name; the unnamed file gets one only for that moment.
  EndSignalsHeld held;
  const int folder = found_.folder.get();
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_.get());
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxTemporaryTries) return HostFault{HostOp::kClose, EEXIST};
    std::string temp = stem_ + NextSuffix();
    int rc = sys_.Linkat(AT_FDCWD, self, folder, temp.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
      // No /proc: the handle itself, where the host allows that.
      rc = sys_.Linkat(file_.get(), "", folder, temp.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
      temp_ = std::move(temp);
      break;
    }
    if (errno != EEXIST) return HostFault{HostOp::kClose, errno};
  }
  if (sys_.Rename(folder, temp_.c_str(), folder, found_.name.c_str()) == 0) {
    temp_.clear();
    return std::nullopt;
  }
  const HostFault fault{HostOp::kClose, errno};
  // The name outlives the signals' hold: the guard takes it over.
  ArmTemporaryGuard(folder, temp_.c_str());
  return fault;
}

std::optional<HostFault> OutputFile::RenameTemporary() {
  EndSignalsHeld held;
  const int folder = found_.folder.get();
  if (sys_.Rename(folder, temp_.c_str(), folder, found_.name.c_str()) != 0) {
    return HostFault{HostOp::kClose, errno};
  }
  temp_.clear();
  DisarmTemporaryGuard();
  return std::nullopt;
}

void OutputFile::RemoveTemporaryName() {
  if (temp_.empty()) return;
  EndSignalsHeld held;
  sys_.Unlink(found_.folder.get(), temp_.c_str());
  temp_.clear();
  DisarmTemporaryGuard();
}

std::optional<HostFault> OutputFile::TakeTemporaryInPlace() {
  // The temporary holds the new content: it is read from its handle.
  Handle staged = std::move(file_);
  RemoveTemporaryName();
  if (auto fault = OpenWalked(sys_, found_, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                              HostOp::kOpenWrite, &target_)) {
    Discard();
    return fault;
  }
  file_ = std::move(staged);
  mode_ = Mode::kInPlace;
  return CommitInPlace();
}

std::optional<HostFault> OutputFile::LockForCommit(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  long pause = 1;
  for (;;) {
    if (sys_.Flock(fd, LOCK_EX | LOCK_NB) == 0) return std::nullopt;
    const int err = errno;
    if (err == EINTR) continue;
    // Where there are no locks, the write goes on as it would without them.
    if (NoLocksHere(err)) return std::nullopt;
    if (err != EWOULDBLOCK) return HostFault{HostOp::kWrite, err};
    const long left = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
    if (left <= 0) return HostFault{HostOp::kWrite, kLockedOut};
    SleepMs(std::min(pause, left));
    pause = std::min(pause * 2, 50L);
  }
}

std::optional<HostFault> OutputFile::CommitInPlace() {
  Handle target = std::move(target_);
  Handle staged = std::move(file_);
  mode_ = Mode::kClosed;
  const int fd = target.get();

  // Nothing has moved yet: an end signal may still end the run while it waits.
  if (auto fault = LockForCommit(fd)) return fault;
  // An end signal waits until the file is whole again, new or old.
  EndSignalsHeld held;
  struct stat now {};
  struct stat next {};
  if (sys_.Fstat(fd, &now) != 0 || sys_.Fstat(staged.get(), &next) != 0) {
    return HostFault{HostOp::kRead, errno};
  }
  off_t oldSize = now.st_size;
  const off_t newSize = next.st_size;

  // Over the file-size limit, a write would fail part-way (or the signal end
  // the process): refused before a byte moves.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(std::max(oldSize, newSize)) > limit.rlim_cur) {
    return HostFault{HostOp::kWrite, EFBIG};
  }
  std::vector<char> block;
  try {
    block.resize(kCopyBlock);
  } catch (const std::bad_alloc&) {
    return HostFault{HostOp::kWrite, ENOMEM};
  }
  // The old bytes aside, where the run's own failure cannot take them.
  Handle kept;
  if (OpenScratch(sys_, &kept)) return HostFault{HostOp::kWrite, kNoRoomForOldBytes};
  off_t copied = 0;
  if (auto fault = CopyBytes(sys_, fd, kept.get(), oldSize, true, block, &copied)) {
    if (fault->op == HostOp::kWrite) fault->err = kNoRoomForOldBytes;
    return fault;
  }
  oldSize = copied;
  // The room for the new content, taken before the old content is touched.
  if (newSize > oldSize && sys_.Fallocate(fd, 0, newSize) != 0) {
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS) {
      (void)sys_.Ftruncate(fd, oldSize);  // whatever the refused reservation added
      return HostFault{HostOp::kWrite, err};
    }
  }
  std::optional<HostFault> fault =
      CopyBytes(sys_, staged.get(), fd, newSize, false, block, &copied);
  if (!fault && copied != newSize) fault = HostFault{HostOp::kRead, EIO};
  if (!fault && newSize < oldSize && sys_.Ftruncate(fd, newSize) != 0) {
    fault = HostFault{HostOp::kWrite, errno};
  }
  if (!fault && sys_.Fsync(fd) != 0) fault = HostFault{HostOp::kWrite, errno};
  if (fault) {
    // The old bytes back where they were: their blocks are still the file's.
    (void)CopyBytes(sys_, kept.get(), fd, oldSize, false, block, &copied);
    (void)sys_.Ftruncate(fd, oldSize);
    (void)sys_.Fsync(fd);
    return fault;
  }
  const int closing = fd;
  (void)target.Release();
  if (sys_.Close(closing) != 0 && errno != EINTR) return HostFault{HostOp::kClose, errno};
  return std::nullopt;
}

void OutputFile::SyncFolder() {
  // Makes the rename itself durable; a folder that cannot be synced is no failure.
  const int fd =
      OpenRetrying(sys_, found_.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  (void)sys_.Fsync(fd);
  sys_.Close(fd);
}

void OutputFile::Discard() {
  mode_ = Mode::kClosed;
  file_.Reset();
  target_.Reset();
  RemoveTemporaryName();
}

}  // namespace yg
