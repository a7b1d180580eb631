/*
 * Opens the board's lock file, makes sure that it is a private file of the effective user, and
 * then waits for the lock. The order matters: the checks are made on the open descriptor, so they
 * concern the very file that is locked, and the caller's Fd is set only once the lock is held. An
 * empty result therefore means that the lock was taken or, with kIfThere, that there was no file
 * to lock.
 */
#include "kit/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/file_lock.h"
#include "system/host_fault.h"

namespace yg {
namespace {

std::string LockName(const std::string& dir) {
  return dir == "." ? std::string(kLockFile) : dir + "/" + kLockFile;
}

std::string NotOurs(const std::string& name) {
  return "the lock file " + name + " is not a file of the board user's own: remove it";
}

bool IsOwnFile(Sys& sys, const std::string& name) {
  const int fd = sys.Open(AT_FDCWD, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return true;  // nothing there to blame
  Fd file(sys, fd);
  struct stat st {};
  // A failed Fstat counts as our own file, so the caller reports the original error instead of
  // blaming the owner.
  return sys.Fstat(fd, &st) != 0 || st.st_uid == sys.EffectiveUser();
}

}  // namespace

std::optional<std::string> TakeBoardLock(Sys& sys, const std::string& dir, LockUse use,
                                         std::chrono::milliseconds wait, Fd* lock) {
  const std::string name = LockName(dir);
  // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK keeps the open from hanging
  // on a named pipe.
  const int flags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK |
                    (use == LockUse::kCreate ? O_RDWR | O_CREAT : O_RDONLY);
  const int fd = OpenRetrying(sys, AT_FDCWD, name.c_str(), flags, 0600);
  if (fd < 0) {
    // Saved at once, since IsOwnFile makes system calls that can overwrite errno.
    const int err = errno;
    if (use == LockUse::kIfThere && err == ENOENT) return std::nullopt;
    if (err == ELOOP || ((err == EACCES || err == EPERM) && !IsOwnFile(sys, name)))
      return NotOurs(name);
    return "the lock file " + name + " cannot be opened: " + HostErrorText(err);
  }
  Fd file(sys, fd);
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0) return "the lock file " + name + ": " + HostErrorText(errno);
  // A name that another user made, or linked to a file of theirs, is no lock of ours.
  if (!S_ISREG(st.st_mode) || st.st_uid != sys.EffectiveUser() || st.st_nlink != 1) {
    return NotOurs(name);
  }
  // Made by hand with a wider mode: others could open it and hold it.
  if ((st.st_mode & 077) != 0 && sys.Fchmod(fd, 0600) != 0) {
    // Mode 0644 leaves 044 under the mask and is narrowed to 0600; only a failure to do so ends
    // here.
    return "the lock file " + name + " cannot be made private: " + HostErrorText(errno);
  }
  if (auto fault = LockWithin(sys, fd, wait, HostOp::kOpenWrite)) {
    if (fault->err == kLockedOut) {
      // Whole seconds only: a wait of 1500 ms is reported as 1 s.
      return "another run of the kit held the board's lock " + name + " all of " +
             std::to_string(wait.count() / 1000) + " s";
    }
    return "the lock file " + name + " cannot be locked: " + HostErrorText(fault->err);
  }
  *lock = std::move(file);
  return std::nullopt;
}

}  // namespace yg
