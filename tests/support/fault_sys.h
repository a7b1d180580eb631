// Test doubles for the system-call layer: every call goes to the real host,
// except the calls chosen to fail, and each call is counted.
#pragma once

#include <cerrno>
#include <cstddef>
#include <map>
#include <vector>

#include "host/sys.h"

namespace yg::testing {

enum class Call {
  kOpen,
  kRead,
  kWrite,
  kClose,
  kFsync,
  kFstat,
  kStat,
  kLstat,
  kReadlink,
  kRename,
  kUnlink,
  kFchmod,
  kFchown,
  kFtruncate,
  kPwrite,
  kFallocate,
  kLinkat,
  kSpawn,
  kFork,
  kWaitPid,
  kSigAction,
};

class FaultSys : public Sys {
 public:
  // The nth call (from 1) of that kind fails with err.
  void FailAt(Call call, int nth, int err) { faults_[{call, nth}] = err; }
  // The nth write takes only half of its bytes.
  void ShortWriteAt(int nth) { shortWrites_.push_back(nth); }
  // The nth pwrite takes only half of its bytes.
  void ShortPwriteAt(int nth) { shortPwrites_.push_back(nth); }
  int count(Call call) const {
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }
  const std::vector<std::size_t>& writeSizes() const { return writeSizes_; }
  const std::vector<std::size_t>& readSizes() const { return readSizes_; }

  int Open(const char* path, int flags, mode_t mode) override {
    if (Fails(Call::kOpen)) return -1;
    return Sys::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buf, std::size_t count) override {
    if (Fails(Call::kRead)) return -1;
    readSizes_.push_back(count);
    return Sys::Read(fd, buf, count);
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) override {
    if (Fails(Call::kWrite)) return -1;
    for (int nth : shortWrites_) {
      if (nth == counts_[Call::kWrite]) count /= 2;
    }
    writeSizes_.push_back(count);
    return Sys::Write(fd, buf, count);
  }
  int Close(int fd) override {
    if (Fails(Call::kClose)) {
      Sys::Close(fd);  // Linux lets the handle go even when close reports an error
      return -1;
    }
    return Sys::Close(fd);
  }
  int Fsync(int fd) override { return Fails(Call::kFsync) ? -1 : Sys::Fsync(fd); }
  int Fstat(int fd, struct stat* st) override {
    return Fails(Call::kFstat) ? -1 : Sys::Fstat(fd, st);
  }
  int Stat(const char* path, struct stat* st) override {
    return Fails(Call::kStat) ? -1 : Sys::Stat(path, st);
  }
  int Lstat(const char* path, struct stat* st) override {
    return Fails(Call::kLstat) ? -1 : Sys::Lstat(path, st);
  }
  ssize_t Readlink(const char* path, char* buf, std::size_t size) override {
    return Fails(Call::kReadlink) ? -1 : Sys::Readlink(path, buf, size);
  }
  int Rename(const char* from, const char* to) override {
    return Fails(Call::kRename) ? -1 : Sys::Rename(from, to);
  }
  int Unlink(const char* path) override { return Fails(Call::kUnlink) ? -1 : Sys::Unlink(path); }
  int Fchmod(int fd, mode_t mode) override {
    return Fails(Call::kFchmod) ? -1 : Sys::Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Fails(Call::kFchown) ? -1 : Sys::Fchown(fd, owner, group);
  }
  int Ftruncate(int fd, off_t length) override {
    return Fails(Call::kFtruncate) ? -1 : Sys::Ftruncate(fd, length);
  }
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    if (Fails(Call::kPwrite)) return -1;
    for (int nth : shortPwrites_) {
      if (nth == counts_[Call::kPwrite]) count /= 2;
    }
    return Sys::Pwrite(fd, buf, count, offset);
  }
  int Fallocate(int fd, off_t offset, off_t length) override {
    return Fails(Call::kFallocate) ? -1 : Sys::Fallocate(fd, offset, length);
  }
  int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
    return Fails(Call::kLinkat) ? -1 : Sys::Linkat(fromFolder, from, toFolder, to, flags);
  }
  int Spawn(pid_t* pid, const char* path, const posix_spawnattr_t* attr, char* const argv[],
            char* const envp[]) override {
    if (Fails(Call::kSpawn)) return errno;
    return Sys::Spawn(pid, path, attr, argv, envp);
  }
  pid_t Fork() override { return Fails(Call::kFork) ? -1 : Sys::Fork(); }
  pid_t WaitPid(pid_t pid, int* status, int options) override {
    return Fails(Call::kWaitPid) ? -1 : Sys::WaitPid(pid, status, options);
  }
  int SigAction(int sig, const struct sigaction* act, struct sigaction* old) override {
    return Fails(Call::kSigAction) ? -1 : Sys::SigAction(sig, act, old);
  }

 private:
  bool Fails(Call call) {
    const int nth = ++counts_[call];
    auto it = faults_.find({call, nth});
    if (it == faults_.end()) return false;
    errno = it->second;
    return true;
  }

  std::map<std::pair<Call, int>, int> faults_;
  std::map<Call, int> counts_;
  std::vector<int> shortWrites_;
  std::vector<int> shortPwrites_;
  std::vector<std::size_t> writeSizes_;
  std::vector<std::size_t> readSizes_;
};

}  // namespace yg::testing
