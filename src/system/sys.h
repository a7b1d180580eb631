// The host's system calls behind one interface, so that tests can make any of
// them fail. Each call behaves like the call it is named after: on failure it
// returns -1 and leaves errno set (Spawn instead returns the error number).
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yg {

class Sys {
 public:
  virtual ~Sys() = default;

  // Files. Names are taken in a directory given by a file descriptor (openat and its
  // kin), or AT_FDCWD for the current directory.
  virtual int Open(int directory, const char* name, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buf, std::size_t count);
  virtual ssize_t Pread(int fd, void* buf, std::size_t count, off_t offset);
  virtual ssize_t Write(int fd, const void* buf, std::size_t count);
  virtual ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset);
  virtual int Close(int fd);
  virtual int Fsync(int fd);
  virtual int Fstat(int fd, struct stat* st);
  // fgetxattr: the bytes of an extended attribute of an open file (not an
  // O_PATH file descriptor, which the kernel refuses with EBADF).
  virtual ssize_t GetXattr(int fd, const char* name, void* buf, std::size_t size);
  // fcntl's F_GETFL and F_SETFL: an open file descriptor's status flags.
  virtual int FileFlags(int fd);
  virtual int SetFileFlags(int fd, int flags);
  virtual ssize_t Readlink(int directory, const char* name, char* buf, std::size_t size);
  virtual int Rename(int fromDirectory, const char* from, int toDirectory, const char* to);
  virtual int Unlink(int directory, const char* name);
  virtual int Linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                     int flags);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Ftruncate(int fd, off_t length);
  // fallocate with mode 0: the blocks of the range are reserved, the size grows to its end.
  virtual int Fallocate(int fd, off_t offset, off_t length);
  // flock: LOCK_SH, LOCK_EX or LOCK_UN, with LOCK_NB.
  virtual int Flock(int fd, int operation);
  // The names in a directory open for reading on fd, "." and ".." left out.
  virtual int ListDirectory(int fd, std::vector<std::string>* names);
  // Directories: mkdirat, and unlinkat of an empty directory (AT_REMOVEDIR).
  virtual int Mkdir(int directory, const char* name, mode_t mode);
  virtual int RemoveDirectory(int directory, const char* name);
  // The current directory (fchdir), and its absolute path (getcwd).
  virtual int Fchdir(int fd);
  virtual int CurrentDirectoryName(std::string* name);
  // dup2: file descriptor `to` becomes a copy of `from` (a standard file descriptor given to a
  // run within the process).
  virtual int Dup2(int from, int to);
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);

  // Terminals: the modes (tcgetattr, tcsetattr) and the size (TIOCGWINSZ).
  virtual int TcGetAttr(int fd, termios* modes);
  virtual int TcSetAttr(int fd, int when, const termios* modes);
  virtual int WindowSize(int fd, winsize* size);

  // The process's rights: the user whose rights file access is checked with,
  // and the calls that give them up for another user's.
  virtual uid_t EffectiveUser();
  virtual int SetGroups(std::size_t count, const gid_t* groups);
  virtual int SetResGid(gid_t real, gid_t effective, gid_t saved);
  virtual int SetResUid(uid_t real, uid_t effective, uid_t saved);

  // Processes. Spawn returns 0 or an error number, as posix_spawn does; Fork
  // returns the child's id, 0 in the child, or -1 with errno set.
  virtual int Spawn(pid_t* pid, const char* path, const posix_spawnattr_t* attr, char* const argv[],
                    char* const envp[]);
  virtual pid_t Fork();
  virtual pid_t WaitPid(pid_t pid, int* status, int options);
  virtual int SigAction(int sig, const struct sigaction* act, struct sigaction* old);
};

// The real calls; it holds no state.
Sys& RealSys();

// Opens as Sys::Open does, again whenever a signal interrupts the open.
int OpenRetrying(Sys& sys, int directory, const char* name, int flags, mode_t mode = 0);

// One read as Sys::Read or Sys::Pread makes it, again whenever a signal
// interrupts it: what there is, 0 at the end, or -1 with errno set.
ssize_t ReadRetrying(Sys& sys, int fd, void* buf, std::size_t size);
ssize_t PreadRetrying(Sys& sys, int fd, void* buf, std::size_t size, off_t at);

// Waits as Sys::WaitPid does, again whenever a signal interrupts the wait.
pid_t WaitPidRetrying(Sys& sys, pid_t pid, int* status, int options);

// Makes file descriptor `to` a copy of `from` as Sys::Dup2 does, again whenever a
// signal interrupts it or an open of `to` in another thread holds it (EBUSY).
int Dup2Retrying(Sys& sys, int from, int to);

// Writes all the bytes as a blocking write would: an interrupted or short write
// goes on, and one that would block (a descriptor that another process made
// non-blocking) waits for room. Returns how many went out: fewer only when a
// write failed otherwise (a hung-up terminal, a full disk, a reader gone).
std::size_t WriteWhole(Sys& sys, int fd, std::string_view bytes);

}  // namespace yg
