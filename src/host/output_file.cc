#include "host/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "host/path.h"
#include "host/temporary_guard.h"

namespace yg {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows when it follows a name
constexpr int kMaxTemporaryTries = 100;
// Leaves room for the dot and suffix within a file name of 255 bytes.
constexpr std::size_t kMaxBaseInTemporary = 200;
constexpr std::size_t kReadBlock = 64 * 1024;

int OpenRetrying(Sys& sys, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = sys.Open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The whole content of fd from where it stands.
std::optional<int> ReadAll(Sys& sys, int fd, std::string* bytes) {
  bytes->clear();
  char block[kReadBlock];
  for (;;) {
    const ssize_t n = sys.Read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return std::nullopt;
    try {
      bytes->append(block, static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
  }
}

bool NoUnnamedFilesHere(int err) {
  // Kernels and file systems without unnamed files answer one of these.
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

}  // namespace

OutputFile::OutputFile(Sys& sys, Durability durability) : sys_(sys), durability_(durability) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  seed_ = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
          (static_cast<std::uint64_t>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(this);
}

std::string OutputFile::NextSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    // xorshift64*: enough to make a clash with another writer unlikely; O_EXCL settles the rest.
    seed_ ^= seed_ >> 12;
    seed_ ^= seed_ << 25;
    seed_ ^= seed_ >> 27;
    suffix += kChars[(seed_ * 2685821657736338717ull >> 58) % (sizeof kChars - 1)];
  }
  return suffix;
}

std::optional<HostFault> OutputFile::FollowLinks(std::string name, struct stat* found,
                                                 bool* exists) {
  for (int hops = 0;; ++hops) {
    // A name that cannot be looked at is left to the open, which reports why.
    *exists = sys_.Lstat(name.c_str(), found) == 0;
    if (!*exists || !S_ISLNK(found->st_mode)) {
      target_ = std::move(name);
      return std::nullopt;
    }
    if (hops == kMaxLinks) return HostFault{HostOp::kOpenWrite, ELOOP};
    char link[PATH_MAX];
    const ssize_t n = sys_.Readlink(name.c_str(), link, sizeof link);
    if (n < 0) return HostFault{HostOp::kOpenWrite, errno};
    if (static_cast<std::size_t>(n) == sizeof link) {
      return HostFault{HostOp::kOpenWrite, ENAMETOOLONG};
    }
    std::string next(link, static_cast<std::size_t>(n));
    if (next.empty()) return HostFault{HostOp::kOpenWrite, ENOENT};
    name = next.front() == '/' ? next : std::string(FolderPart(name)) + next;
  }
}

std::optional<HostFault> OutputFile::Open(std::string_view name) {
  Discard();
  if (name.find('\0') != std::string_view::npos) return HostFault{HostOp::kOpenWrite, EINVAL};
  struct stat found {};
  bool exists = false;
  if (auto fault = FollowLinks(std::string(name), &found, &exists)) return fault;
  const std::string folder(FolderPart(target_));
  const std::string_view base = BasePart(target_);
  if (base.empty()) return HostFault{HostOp::kOpenWrite, EISDIR};
  // A pipe or a device is never opened: the open alone could wait or act.
  if (exists && !S_ISREG(found.st_mode) && !S_ISDIR(found.st_mode)) {
    return HostFault{HostOp::kOpenWrite, kNotRegularFile};
  }
  stem_ = folder + "." + std::string(base.substr(0, kMaxBaseInTemporary)) + ".";

  // Opening the existing file for writing, without cutting it, is the test
  // that it may be written: a folder, a busy program or a read-only medium
  // refuse it here.
  struct stat old {};
  existed_ = false;
  const int probe =
      OpenRetrying(sys_, target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
  if (probe >= 0) {
    const bool looked = sys_.Fstat(probe, &old) == 0;
    const int err = errno;
    sys_.Close(probe);
    if (!looked) return HostFault{HostOp::kOpenWrite, err};
    if (!S_ISREG(old.st_mode)) return HostFault{HostOp::kOpenWrite, kNotRegularFile};
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return HostFault{HostOp::kOpenWrite, EACCES};
    }
    existed_ = true;
  } else {
    const int err = errno;
    if (err != ENOENT) return HostFault{HostOp::kOpenWrite, err};
    // The file is missing, or a folder on the way is.
    struct stat dir {};
    if (sys_.Stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) {
      return HostFault{HostOp::kOpenWrite, errno};
    }
    if (!S_ISDIR(dir.st_mode)) return HostFault{HostOp::kOpenWrite, ENOTDIR};
  }
  return CreateTemporary(folder, existed_ ? &old : nullptr);
}

std::optional<HostFault> OutputFile::CreateTemporary(const std::string& folder,
                                                     const struct stat* old) {
  // A new file gets the ordinary mode that the umask trims; a replacement
  // starts private and takes the old file's bits below.
  const mode_t mode = old != nullptr ? 0600 : 0666;
  const int fd = OpenRetrying(sys_, folder.empty() ? "." : folder.c_str(),
                              O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, mode);
  if (fd >= 0) {
    fd_ = fd;
    mode_ = Mode::kTemporary;
    return PassAttributes(old);
  }
  const int err = errno;
  // A writable file in a folder that takes no new names (not ours) can only
  // be written where it stands, as a plain open would.
  if (old != nullptr && (err == EACCES || err == EPERM)) return StartInPlace();
  if (!NoUnnamedFilesHere(err)) return HostFault{HostOp::kOpenWrite, err};
  if (auto fault = CreateNamedTemporary(mode)) {
    if (old != nullptr && (fault->err == EACCES || fault->err == EPERM)) return StartInPlace();
    return fault;
  }
  return PassAttributes(old);
}

std::optional<HostFault> OutputFile::CreateNamedTemporary(mode_t mode) {
  for (int attempt = 0; attempt < kMaxTemporaryTries; ++attempt) {
    std::string temp = stem_ + NextSuffix();
    int fd;
    {
      EndSignalsHeld held;
      fd = OpenRetrying(sys_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                        mode);
      if (fd >= 0) {
        temp_ = std::move(temp);
        ArmTemporaryGuard(temp_.c_str());
      }
    }
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return HostFault{HostOp::kOpenWrite, errno};
    }
    fd_ = fd;
    mode_ = Mode::kTemporary;
    return std::nullopt;
  }
  return HostFault{HostOp::kOpenWrite, EEXIST};
}

std::optional<HostFault> OutputFile::PassAttributes(const struct stat* old) {
  if (old == nullptr) return std::nullopt;
  // The owner only where the host lets us give it away; the bits always.
  (void)sys_.Fchown(fd_, old->st_uid, old->st_gid);
  if (sys_.Fchmod(fd_, old->st_mode & 07777) != 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kOpenWrite, err};
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::StartInPlace() {
  const int fd = OpenRetrying(sys_, target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
  // Unreadable, the old bytes could not be kept to put back.
  if (fd < 0) return HostFault{HostOp::kOpenWrite, errno};
  struct stat st {};
  const bool looked = sys_.Fstat(fd, &st) == 0;
  const int err = looked ? kNotRegularFile : errno;
  if (!looked || !S_ISREG(st.st_mode)) {
    sys_.Close(fd);
    return HostFault{HostOp::kOpenWrite, err};
  }
  fd_ = fd;
  mode_ = Mode::kInPlace;
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Write(const void* data, std::size_t size) {
  if (mode_ == Mode::kInPlace) {
    try {
      pending_.append(static_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
      return HostFault{HostOp::kWrite, ENOMEM};
    }
    return std::nullopt;
  }
  ssize_t n;
  do {
    n = sys_.Write(fd_, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return HostFault{HostOp::kWrite, errno};
  if (static_cast<std::size_t>(n) < size) return HostFault{HostOp::kWrite, ENOSPC};
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Commit() {
  if (mode_ == Mode::kInPlace) return CommitInPlace();
  if (durability_ == Durability::kSynced && sys_.Fsync(fd_) != 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kWrite, err};
  }
  // The close is where a file system reports what its writes could not keep,
  // so it comes before the rename. An unnamed file stays reachable by a copy
  // of its handle until it is named and renamed at once, so that only SIGKILL
  // can come between.
  const bool unnamed = temp_.empty();
  const int fd = fd_;
  fd_ = unnamed ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (unnamed && fd_ < 0) {
    const int err = errno;
    fd_ = fd;
    Discard();
    return HostFault{HostOp::kClose, err};
  }
  if (sys_.Close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kClose, err};
  }
  std::optional<HostFault> fault = unnamed ? NameAndRename() : RenameTemporary();
  if (unnamed) {
    sys_.Close(fd_);
    fd_ = -1;
  }
  if (fault) {
    // A folder may refuse the rename over a file that is ours to write (a
    // sticky folder and someone else's file): then the file takes it in place.
    if (existed_ && !temp_.empty() && (fault->err == EPERM || fault->err == EACCES)) {
      return TakeTemporaryInPlace();
    }
    Discard();
    return fault;
  }
  mode_ = Mode::kClosed;
  if (durability_ == Durability::kSynced) SyncFolder();
  return std::nullopt;
}

std::optional<HostFault> OutputFile::NameAndRename() {
  // The rename needs a name; the unnamed file gets one only for that moment.
  EndSignalsHeld held;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxTemporaryTries) return HostFault{HostOp::kClose, EEXIST};
    std::string temp = stem_ + NextSuffix();
    int rc = sys_.Linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
      // No /proc: the handle itself, where the host allows that.
      rc = sys_.Linkat(fd_, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
      temp_ = std::move(temp);
      break;
    }
    if (errno != EEXIST) return HostFault{HostOp::kClose, errno};
  }
  if (sys_.Rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return std::nullopt;
  }
  const HostFault fault{HostOp::kClose, errno};
  // The name outlives the signals' hold: the guard takes it over.
  ArmTemporaryGuard(temp_.c_str());
  return fault;
}

std::optional<HostFault> OutputFile::RenameTemporary() {
  EndSignalsHeld held;
  if (sys_.Rename(temp_.c_str(), target_.c_str()) != 0) return HostFault{HostOp::kClose, errno};
  temp_.clear();
  DisarmTemporaryGuard();
  return std::nullopt;
}

void OutputFile::RemoveTemporaryName() {
  if (temp_.empty()) return;
  EndSignalsHeld held;
  sys_.Unlink(temp_.c_str());
  temp_.clear();
  DisarmTemporaryGuard();
}

std::optional<HostFault> OutputFile::TakeTemporaryInPlace() {
  const int fd = OpenRetrying(sys_, temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  std::optional<int> err = fd < 0 ? std::optional<int>(errno) : ReadAll(sys_, fd, &pending_);
  if (fd >= 0) sys_.Close(fd);
  RemoveTemporaryName();
  if (err) {
    Discard();
    return HostFault{HostOp::kRead, *err};
  }
  std::string content = std::move(pending_);
  if (auto fault = StartInPlace()) {
    Discard();
    return fault;
  }
  pending_ = std::move(content);
  return CommitInPlace();
}

std::optional<HostFault> OutputFile::WriteAt(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        sys_.Pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFault{HostOp::kWrite, errno};
    if (n == 0) return HostFault{HostOp::kWrite, ENOSPC};
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::CommitInPlace() {
  // An end signal waits until the file is whole again, new or old.
  EndSignalsHeld held;
  const int fd = fd_;
  const std::string content = std::move(pending_);
  fd_ = -1;
  mode_ = Mode::kClosed;
  const auto fail = [&](HostFault fault) {
    sys_.Close(fd);
    return fault;
  };

  std::string old;
  if (auto err = ReadAll(sys_, fd, &old)) return fail({HostOp::kRead, *err});
  const auto oldSize = static_cast<off_t>(old.size());
  const auto newSize = static_cast<off_t>(content.size());

  // Over the file-size limit, a write would fail part-way (or the signal end
  // the process): refused before a byte moves.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(std::max(oldSize, newSize)) > limit.rlim_cur) {
    return fail({HostOp::kWrite, EFBIG});
  }
  // The room for the new content, taken before the old content is touched.
  if (newSize > oldSize && sys_.Fallocate(fd, 0, newSize) != 0) {
    const int err = errno;
    if (err != EOPNOTSUPP && err != ENOSYS) {
      (void)sys_.Ftruncate(fd, oldSize);  // whatever the refused reservation added
      return fail({HostOp::kWrite, err});
    }
  }
  std::optional<HostFault> fault = WriteAt(fd, content);
  if (!fault && newSize < oldSize && sys_.Ftruncate(fd, newSize) != 0) {
    fault = HostFault{HostOp::kWrite, errno};
  }
  if (!fault && sys_.Fsync(fd) != 0) fault = HostFault{HostOp::kWrite, errno};
  if (fault) {
    // The old bytes back where they were: their blocks are still the file's.
    (void)WriteAt(fd, old);
    (void)sys_.Ftruncate(fd, oldSize);
    (void)sys_.Fsync(fd);
    return fail(*fault);
  }
  if (sys_.Close(fd) != 0 && errno != EINTR) return HostFault{HostOp::kClose, errno};
  return std::nullopt;
}

void OutputFile::SyncFolder() {
  // Makes the rename itself durable; a folder that cannot be synced is no failure.
  const std::string folder(FolderPart(target_));
  const int fd = OpenRetrying(sys_, folder.empty() ? "." : folder.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  (void)sys_.Fsync(fd);
  sys_.Close(fd);
}

void OutputFile::Discard() {
  mode_ = Mode::kClosed;
  pending_.clear();
  pending_.shrink_to_fit();
  if (fd_ >= 0) {
    sys_.Close(fd_);
    fd_ = -1;
  }
  RemoveTemporaryName();
}

}  // namespace yg
