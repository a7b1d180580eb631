/*
 * Carries Sys calls to the host and adds the loops that go on after a signal interrupts them. Most
 * methods hand arguments and result straight through and leave errno for the caller. The free
 * functions work through the Sys they are given, so a substitute's failures take the same paths as
 * real ones. They test errno right after a failed call, so a substitute must set it.
 */
#include "system/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace yg {

int Sys::Open(int directory, const char* name, int flags, mode_t mode) {
  return ::openat(directory, name, flags, mode);
}
ssize_t Sys::Read(int fd, void* buf, std::size_t count) {
  return ::read(fd, buf, count);
}
ssize_t Sys::Pread(int fd, void* buf, std::size_t count, off_t offset) {
  return ::pread(fd, buf, count, offset);
}
ssize_t Sys::Write(int fd, const void* buf, std::size_t count) {
  return ::write(fd, buf, count);
}
ssize_t Sys::Pwrite(int fd, const void* buf, std::size_t count, off_t offset) {
  return ::pwrite(fd, buf, count, offset);
}
int Sys::Close(int fd) {
  // Not to be repeated on EINTR: Linux has freed the descriptor by then, and a second close could
  // hit one just opened elsewhere.
  return ::close(fd);
}
int Sys::Fsync(int fd) {
  return ::fsync(fd);
}
int Sys::Fstat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}
ssize_t Sys::GetXattr(int fd, const char* name, void* buf, std::size_t size) {
  return ::fgetxattr(fd, name, buf, size);
}
int Sys::FileFlags(int fd) {
  return ::fcntl(fd, F_GETFL);
}
int Sys::SetFileFlags(int fd, int flags) {
  return ::fcntl(fd, F_SETFL, flags);
}
ssize_t Sys::Readlink(int directory, const char* name, char* buf, std::size_t size) {
  // No terminating null is written, and a longer target is cut without an error, so a result equal
  // to size may be incomplete.
  return ::readlinkat(directory, name, buf, size);
}
int Sys::Rename(int fromDirectory, const char* from, int toDirectory, const char* to) {
  return ::renameat(fromDirectory, from, toDirectory, to);
}
int Sys::Unlink(int directory, const char* name) {
  return ::unlinkat(directory, name, 0);
}
int Sys::Mkdir(int directory, const char* name, mode_t mode) {
  return ::mkdirat(directory, name, mode);
}
int Sys::RemoveDirectory(int directory, const char* name) {
  return ::unlinkat(directory, name, AT_REMOVEDIR);
}
int Sys::Fchdir(int fd) {
  return ::fchdir(fd);
}
int Sys::CurrentDirectoryName(std::string* name) {
  char buf[PATH_MAX];
  // A path that does not fit fails with ERANGE, and *name keeps its old value.
  if (::getcwd(buf, sizeof buf) == nullptr) return -1;
  *name = buf;
  return 0;
}
int Sys::Dup2(int from, int to) {
  return ::dup2(from, to);
}
int Sys::Linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  return ::linkat(fromDirectory, from, toDirectory, to, flags);
}
int Sys::Fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int Sys::Fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int Sys::Ftruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}
int Sys::Fallocate(int fd, off_t offset, off_t length) {
  return ::fallocate(fd, 0, offset, length);
}
int Sys::Flock(int fd, int operation) {
  return ::flock(fd, operation);
}

int Sys::ListDirectory(int fd, std::vector<std::string>* names) {
  // Read straight from fd, from its start: a stream of its own would open the
  // directory again.
  alignas(dirent64) char block[32 * 1024];
  names->clear();
  // The offset belongs to the open file and stays at the end after a listing; without the rewind a
  // second listing would come back empty.
  if (::lseek(fd, 0, SEEK_SET) != 0) return -1;
  for (;;) {
    const ssize_t n = ::getdents64(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    // Names gathered from earlier blocks stay in the list, so it is complete only when 0 is
    // returned.
    if (n < 0) return -1;
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names->emplace_back(entry->d_name);
      }
      // Records vary in length: with lengths 24, 32 and 24, entries start at 0, 24 and 56, and the
      // block ends at n = 80.
      at += entry->d_reclen;
    }
  }
}

int Sys::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  return ::poll(fds, count, timeoutMs);
}

int Sys::TcGetAttr(int fd, termios* modes) {
  return ::tcgetattr(fd, modes);
}
int Sys::TcSetAttr(int fd, int when, const termios* modes) {
  return ::tcsetattr(fd, when, modes);
}
int Sys::WindowSize(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}

uid_t Sys::EffectiveUser() {
  return ::geteuid();
}
int Sys::SetGroups(std::size_t count, const gid_t* groups) {
  return ::setgroups(count, groups);
}
int Sys::SetResGid(gid_t real, gid_t effective, gid_t saved) {
  return ::setresgid(real, effective, saved);
}
int Sys::SetResUid(uid_t real, uid_t effective, uid_t saved) {
  return ::setresuid(real, effective, saved);
}

int Sys::Spawn(pid_t* pid, const char* path, const posix_spawnattr_t* attr, char* const argv[],
               char* const envp[]) {
  // With no file actions, the child inherits the descriptors that are not close-on-exec.
  return ::posix_spawn(pid, path, nullptr, attr, argv, envp);
}
pid_t Sys::Fork() {
  return ::fork();
}
pid_t Sys::WaitPid(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}
int Sys::SigAction(int sig, const struct sigaction* act, struct sigaction* old) {
  return ::sigaction(sig, act, old);
}

Sys& RealSys() {
  // Built on the first call and shared by later ones.
  static Sys real;
  return real;
}

int OpenRetrying(Sys& sys, int directory, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = sys.Open(directory, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadRetrying(Sys& sys, int fd, void* buf, std::size_t size) {
  ssize_t n;
  do {
    // A short read is returned as it is; only an interrupted one is repeated.
    n = sys.Read(fd, buf, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t PreadRetrying(Sys& sys, int fd, void* buf, std::size_t size, off_t at) {
  ssize_t n;
  do {
    n = sys.Pread(fd, buf, size, at);
  } while (n < 0 && errno == EINTR);
  return n;
}

pid_t WaitPidRetrying(Sys& sys, pid_t pid, int* status, int options) {
  pid_t rc;
  do {
    // With WNOHANG, 0 means no child has changed state yet, and it ends the loop.
    rc = sys.WaitPid(pid, status, options);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

int Dup2Retrying(Sys& sys, int from, int to) {
  int rc;
  do {
    rc = sys.Dup2(from, to);
  } while (rc < 0 && (errno == EINTR || errno == EBUSY));
  return rc;
}

std::size_t WriteWhole(Sys& sys, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // If 4 of 10 bytes go out, the next write offers the 6 that start at offset 4.
    const ssize_t n = sys.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd, POLLOUT, 0};
      // Waits without a time limit. A hang-up or error also ends the poll, and the next write then
      // reports it.
      if (sys.Poll(&room, 1, -1) < 0 && errno != EINTR) break;
      continue;
    }
    // A result of 0 also stops here, since repeating it might never end.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace yg
