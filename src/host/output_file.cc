#include "host/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace yg {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows when it follows a name
constexpr int kMaxTemporaryTries = 100;
// Leaves room for the dot and suffix within a file name of 255 bytes.
constexpr std::size_t kMaxBaseInTemporary = 200;

int OpenRetrying(Sys& sys, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = sys.Open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string_view FolderPart(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

std::string_view BasePart(std::string_view name) {
  return name.substr(FolderPart(name).size());
}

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

std::optional<HostFault> OutputFile::FollowLinks(std::string name) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    // A name that cannot be looked at is left to the open, which reports why.
    if (sys_.Lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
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
  if (auto fault = FollowLinks(std::string(name))) return fault;
  const std::string folder(FolderPart(target_));
  const std::string_view base = BasePart(target_);
  if (base.empty()) return HostFault{HostOp::kOpenWrite, EISDIR};

  // Opening the existing file for writing, without cutting it, is the test
  // that it may be written: a folder, a busy program or a read-only medium
  // refuse it here.
  struct stat old {};
  bool exists = false;
  const int probe = OpenRetrying(sys_, target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (probe >= 0) {
    if (sys_.Fstat(probe, &old) != 0) {
      const int err = errno;
      sys_.Close(probe);
      return HostFault{HostOp::kOpenWrite, err};
    }
    if (!S_ISREG(old.st_mode)) {
      fd_ = probe;
      return std::nullopt;
    }
    sys_.Close(probe);
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return HostFault{HostOp::kOpenWrite, EACCES};
    }
    exists = true;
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
  return CreateTemporary(folder, base, exists ? &old : nullptr);
}

std::optional<HostFault> OutputFile::WriteInPlace() {
  fd_ = OpenRetrying(sys_, target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (fd_ < 0) return HostFault{HostOp::kOpenWrite, errno};
  cutPending_ = true;
  return std::nullopt;
}

std::optional<HostFault> OutputFile::CutIfPending() {
  if (!cutPending_) return std::nullopt;
  cutPending_ = false;
  if (sys_.Ftruncate(fd_, 0) != 0) return HostFault{HostOp::kWrite, errno};
  return std::nullopt;
}

std::optional<HostFault> OutputFile::CreateTemporary(const std::string& folder,
                                                     std::string_view base,
                                                     const struct stat* old) {
  const std::string stem = folder + "." + std::string(base.substr(0, kMaxBaseInTemporary)) + ".";
  for (int attempt = 0; attempt < kMaxTemporaryTries; ++attempt) {
    std::string temp = stem + NextSuffix();
    // A new file gets the ordinary mode that the umask trims; a replacement
    // starts private and takes the old file's bits below.
    const int fd =
        OpenRetrying(sys_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                     old != nullptr ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      // A writable file in a folder that takes no new names (not ours, or
      // sticky) can only be written where it stands, as a plain open would.
      if (old != nullptr && (errno == EACCES || errno == EPERM)) return WriteInPlace();
      return HostFault{HostOp::kOpenWrite, errno};
    }
    fd_ = fd;
    temp_ = std::move(temp);
    if (old != nullptr) {
      // The owner only where the host lets us give it away; the bits always.
      (void)sys_.Fchown(fd_, old->st_uid, old->st_gid);
      if (sys_.Fchmod(fd_, old->st_mode & 07777) != 0) {
        const int err = errno;
        Discard();
        return HostFault{HostOp::kOpenWrite, err};
      }
    }
    return std::nullopt;
  }
  return HostFault{HostOp::kOpenWrite, EEXIST};
}

std::optional<HostFault> OutputFile::Write(const void* data, std::size_t size) {
  if (auto fault = CutIfPending()) return fault;
  ssize_t n;
  do {
    n = sys_.Write(fd_, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return HostFault{HostOp::kWrite, errno};
  if (static_cast<std::size_t>(n) < size) return HostFault{HostOp::kWrite, ENOSPC};
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Commit() {
  if (temp_.empty()) {
    auto fault = CutIfPending();
    const int fd = fd_;
    fd_ = -1;
    if (fault) {
      sys_.Close(fd);
      return fault;
    }
    if (sys_.Close(fd) != 0 && errno != EINTR) return HostFault{HostOp::kClose, errno};
    return std::nullopt;
  }
  if (durability_ == Durability::kSynced && sys_.Fsync(fd_) != 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kWrite, err};
  }
  const int fd = fd_;
  fd_ = -1;
  if (sys_.Close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kClose, err};
  }
  if (sys_.Rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    return HostFault{HostOp::kClose, err};
  }
  temp_.clear();
  if (durability_ == Durability::kSynced) SyncFolder();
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
  cutPending_ = false;
  if (fd_ >= 0) {
    sys_.Close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    sys_.Unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace yg
