/*
 * Hands each call on to the C library and returns the result as it came. Nothing is retried or
 * completed here, so a short Read or Write, or a call cut off by EINTR, is left to the caller.
 */
#include "host/sys.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace yg {

int Sys::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t Sys::Read(int fd, void* buf, std::size_t count) {
  return ::read(fd, buf, count);
}
ssize_t Sys::Write(int fd, const void* buf, std::size_t count) {
  return ::write(fd, buf, count);
}
int Sys::Close(int fd) {
  return ::close(fd);
}
int Sys::Fsync(int fd) {
  return ::fsync(fd);
}
int Sys::Fstat(int fd, struct stat* st) {
  return ::fstat(fd, st);
}
int Sys::Stat(const char* path, struct stat* st) {
  return ::stat(path, st);
}
int Sys::Lstat(const char* path, struct stat* st) {
  return ::lstat(path, st);
}
// The bytes in buf get no terminator, and a result equal to size may mean that the target was cut
// short.
ssize_t Sys::Readlink(const char* path, char* buf, std::size_t size) {
  return ::readlink(path, buf, size);
}
int Sys::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int Sys::Unlink(const char* path) {
  return ::unlink(path);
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
ssize_t Sys::Pwrite(int fd, const void* buf, std::size_t count, off_t offset) {
  return ::pwrite(fd, buf, count, offset);
}
int Sys::Fallocate(int fd, off_t offset, off_t length) {
  return ::fallocate(fd, 0, offset, length);
}
int Sys::Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  return ::linkat(fromFolder, from, toFolder, to, flags);
}

int Sys::Spawn(pid_t* pid, const char* path, const posix_spawnattr_t* attr, char* const argv[],
               char* const envp[]) {
  // No file actions are given, so the child inherits the descriptors that are not close-on-exec.
  // The path is used as it is, without a search through PATH.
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

// The object is built on the first call, so static initialisers in other files can use it whatever
// their order.
Sys& RealSys() {
  static Sys real;
  return real;
}

}  // namespace yg
