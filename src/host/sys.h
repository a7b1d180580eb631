// The host's system calls behind one interface, so that tests can make any of
// them fail. Each call behaves like the call it is named after: on failure it
// returns -1 and leaves errno set (Spawn instead returns the error number).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace yg {

class Sys {
 public:
  virtual ~Sys() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buf, std::size_t count);
  virtual ssize_t Write(int fd, const void* buf, std::size_t count);
  virtual int Close(int fd);
  virtual int Fsync(int fd);
  virtual int Fstat(int fd, struct stat* st);
  virtual int Stat(const char* path, struct stat* st);
  virtual int Lstat(const char* path, struct stat* st);
  virtual ssize_t Readlink(const char* path, char* buf, std::size_t size);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Ftruncate(int fd, off_t length);
  virtual ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset);
  // fallocate with mode 0: the blocks of the range are reserved, the size grows to its end.
  virtual int Fallocate(int fd, off_t offset, off_t length);
  virtual int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);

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

}  // namespace yg
