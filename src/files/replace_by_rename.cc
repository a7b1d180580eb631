#include "files/replace_by_rename.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "files/temporary_guard.h"
#include "system/end_signals.h"

namespace yg {
namespace {

constexpr int kMaxTemporaryTries = 100;

}  // namespace

std::optional<HostFault> ReplaceByRename::Create(const WalkedName& found, mode_t mode) {
  const int fd = OpenRetrying(sys_, found.directory.get(), ".",
                              O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, mode);
  if (fd >= 0) {
    file_ = Fd(sys_, fd);
    // Taken before it has a name: a later run never takes it for a leftover.
    (void)sys_.Flock(fd, LOCK_EX | LOCK_NB);
    return std::nullopt;
  }
  const int err = errno;
  if (!NoUnnamedFilesHere(err)) return HostFault{HostOp::kOpenWrite, err};
  return CreateNamed(found, mode);
}

std::optional<HostFault> ReplaceByRename::CouldCreate(const WalkedName& found) {
  const int fd = OpenRetrying(sys_, found.directory.get(), ".",
                              O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    sys_.Close(fd);
    return std::nullopt;
  }
  if (NoUnnamedFilesHere(errno)) return std::nullopt;
  return HostFault{HostOp::kOpenWrite, errno};
}

std::optional<HostFault> ReplaceByRename::CreateNamed(const WalkedName& found, mode_t mode) {
  for (int attempt = 0; attempt < kMaxTemporaryTries; ++attempt) {
    std::string temp = names_.Next(found.name);
    EndSignalsHeld held;
    const int fd =
        OpenRetrying(sys_, found.directory.get(), temp.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return HostFault{HostOp::kOpenWrite, errno};
    }
    file_ = Fd(sys_, fd);
    temp_ = std::move(temp);
    ArmTemporaryGuard(found.directory.get(), temp_.c_str());
    // Ours once it is locked and still under its name: a later run that took
    // it for a leftover before the lock holds it or has removed it, and
    // another name is tried. (Where there are no locks, none is taken.)
    const bool locked = sys_.Flock(fd, LOCK_EX | LOCK_NB) == 0;
    if ((!locked && !NoLocksHere(errno)) || !StillNamed(found)) {
      file_.Reset();
      temp_.clear();
      DisarmTemporaryGuard();
      continue;
    }
    return std::nullopt;
  }
  return HostFault{HostOp::kOpenWrite, EEXIST};
}

bool ReplaceByRename::StillNamed(const WalkedName& found) {
  return NameLeadsTo(sys_, found.directory.get(), temp_, file_.get());
}

bool ReplaceByRename::GiveOwnerAndGroup(const struct stat& old) {
  return sys_.Fchown(file_.get(), old.st_uid, old.st_gid) == 0 || GiveGroup(old.st_gid);
}

bool ReplaceByRename::GiveGroup(gid_t group) {
  return sys_.Fchown(file_.get(), static_cast<uid_t>(-1), group) == 0;
}

std::optional<HostFault> ReplaceByRename::GiveMode(mode_t bits) {
  if (sys_.Fchmod(file_.get(), bits) != 0) return HostFault{HostOp::kOpenWrite, errno};
  return std::nullopt;
}

std::optional<ReplaceRefusal> ReplaceByRename::Commit(const WalkedName& found,
                                                      bool directorySynced) {
  if (sys_.Fsync(file_.get()) != 0) {
    return ReplaceRefusal{ReplaceStep::kSync, {HostOp::kWrite, errno}};
  }
  if (auto fault = CloseWritten()) return ReplaceRefusal{ReplaceStep::kClose, *fault};
  if (auto refusal = temp_.empty() ? NameAndRename(found) : RenameNamed(found)) return refusal;
  file_.Reset();
  if (directorySynced) SyncDirectory(found);
  return std::nullopt;
}

std::optional<HostFault> ReplaceByRename::CloseWritten() {
  // The close is where a file system reports what its writes could not keep,
  // so it comes before the rename. The file stays reachable, and locked, by a
  // copy of its file descriptor: an unnamed one until it is named and renamed at once,
  // so that only SIGKILL can come between.
  const int copy = ::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return HostFault{HostOp::kClose, errno};
  const int fd = file_.Release();
  file_ = Fd(sys_, copy);
  if (sys_.Close(fd) != 0 && errno != EINTR) return HostFault{HostOp::kClose, errno};
  return std::nullopt;
}

std::optional<ReplaceRefusal> ReplaceByRename::NameAndRename(const WalkedName& found) {
  // The rename needs a name; the unnamed file gets one only for that moment.
  EndSignalsHeld held;
  const int directory = found.directory.get();
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file_.get());
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxTemporaryTries) {
      return ReplaceRefusal{ReplaceStep::kName, {HostOp::kClose, EEXIST}};
    }
    std::string temp = names_.Next(found.name);
    int rc = sys_.Linkat(AT_FDCWD, self, directory, temp.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
      // No /proc: the file descriptor itself, where the host allows that.
      rc = sys_.Linkat(file_.get(), "", directory, temp.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
      temp_ = std::move(temp);
      break;
    }
    if (errno != EEXIST) return ReplaceRefusal{ReplaceStep::kName, {HostOp::kClose, errno}};
  }
  if (sys_.Rename(directory, temp_.c_str(), directory, found.name.c_str()) == 0) {
    temp_.clear();
    return std::nullopt;
  }
  const ReplaceRefusal refusal{ReplaceStep::kRename, {HostOp::kClose, errno}};
  // The name outlives the signals' hold: the guard takes it over.
  ArmTemporaryGuard(directory, temp_.c_str());
  return refusal;
}

std::optional<ReplaceRefusal> ReplaceByRename::RenameNamed(const WalkedName& found) {
  EndSignalsHeld held;
  const int directory = found.directory.get();
  if (sys_.Rename(directory, temp_.c_str(), directory, found.name.c_str()) != 0) {
    return ReplaceRefusal{ReplaceStep::kRename, {HostOp::kClose, errno}};
  }
  temp_.clear();
  DisarmTemporaryGuard();
  return std::nullopt;
}

Fd ReplaceByRename::TakeContent(const WalkedName& found) {
  Fd content = std::move(file_);
  RemoveName(found);
  return content;
}

void ReplaceByRename::Discard(const WalkedName& found) {
  file_.Reset();
  RemoveName(found);
}

void ReplaceByRename::RemoveName(const WalkedName& found) {
  if (temp_.empty()) return;
  EndSignalsHeld held;
  sys_.Unlink(found.directory.get(), temp_.c_str());
  temp_.clear();
  DisarmTemporaryGuard();
}

void ReplaceByRename::SyncDirectory(const WalkedName& found) {
  // Makes the rename itself durable; a directory that cannot be synced is no failure.
  const int fd =
      OpenRetrying(sys_, found.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  (void)sys_.Fsync(fd);
  sys_.Close(fd);
}

}  // namespace yg
