// Test doubles for the system-call layer: every call goes to the real host,
// except the calls chosen to fail, and each call is counted.
#pragma once

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "system/sys.h"

namespace yg::testing {

enum class Call {
  kOpen,
  kRead,
  kPread,
  kWrite,
  kPwrite,
  kClose,
  kFsync,
  kFstat,
  kGetXattr,
  kFileFlags,
  kSetFileFlags,
  kReadlink,
  kRename,
  kUnlink,
  kLinkat,
  kFchmod,
  kFchown,
  kFtruncate,
  kFallocate,
  kFlock,
  kListDirectory,
  kMkdir,
  kRemoveDirectory,
  kFchdir,
  kCurrentDirectoryName,
  kDup2,
  kPoll,
  kTcGetAttr,
  kTcSetAttr,
  kWindowSize,
  kSetGroups,
  kSetResGid,
  kSetResUid,
  kSpawn,
  kFork,
  kWaitPid,
  kSigAction,
};

// What an open is for, told by its flags: a step of a name's walk (O_PATH), an
// unnamed file (O_TMPFILE), a folder to list or sync (O_DIRECTORY), a new
// named file (O_CREAT), a file opened to be written (the test that it may be,
// or for writing in place), or read.
enum class Opening { kLookup, kUnnamed, kFolder, kCreate, kWrite, kRead };

inline Opening OpeningOf(int flags) {
  if ((flags & O_PATH) != 0) return Opening::kLookup;
  if ((flags & O_TMPFILE) == O_TMPFILE) return Opening::kUnnamed;
  if ((flags & O_DIRECTORY) != 0) return Opening::kFolder;
  if ((flags & O_CREAT) != 0) return Opening::kCreate;
  if ((flags & O_ACCMODE) != O_RDONLY) return Opening::kWrite;
  return Opening::kRead;
}

class FaultSys : public Sys {
 public:
  // The nth call (from 1) of that kind fails with err.
  void FailAt(Call call, int nth, int err) { faults_[{call, nth}] = err; }
  // The nth call of that kind and every one after it fail with err, as the
  // calls on a terminal that has hung up do.
  void FailFrom(Call call, int nth, int err) { lasting_[call] = {nth, err}; }
  // The nth open (from 1) of that kind fails with err.
  void FailOpen(Opening opening, int nth, int err) { openFaults_[{opening, nth}] = err; }
  // The nth close of a handle that an open of that kind gave fails with err
  // (and lets the handle go, as Linux does).
  void FailCloseOf(Opening opening, int nth, int err) { closeFaults_[{opening, nth}] = err; }
  // The nth write takes only half of its bytes.
  void ShortWriteAt(int nth) { shortWrites_.push_back(nth); }
  // The nth pwrite takes only half of its bytes.
  void ShortPwriteAt(int nth) { shortPwrites_.push_back(nth); }
  // The nth fallocate reserves the first half of its range, and the file grows
  // to it, before it fails with err: what ext4 does when the disk fills.
  void HalfFallocateAt(int nth, int err) { halfFallocates_[nth] = err; }
  // The effective user the rules of a run see, in place of the real one.
  void RunAs(uid_t user) { user_ = user; }
  int count(Call call) const {
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }
  int count(Opening opening) const {
    auto it = openCounts_.find(opening);
    return it == openCounts_.end() ? 0 : it->second;
  }
  const std::vector<std::size_t>& writeSizes() const { return writeSizes_; }
  const std::vector<std::size_t>& readSizes() const { return readSizes_; }

  int Open(int folder, const char* name, int flags, mode_t mode) override {
    if (Fails(Call::kOpen)) return -1;
    const Opening opening = OpeningOf(flags);
    const int nth = ++openCounts_[opening];
    if (auto it = openFaults_.find({opening, nth}); it != openFaults_.end()) {
      errno = it->second;
      return -1;
    }
    const int fd = Sys::Open(folder, name, flags, mode);
    if (fd >= 0) openedBy_[fd] = opening;
    return fd;
  }
  ssize_t Read(int fd, void* buf, std::size_t count) override {
    if (Fails(Call::kRead)) return -1;
    readSizes_.push_back(count);
    return Sys::Read(fd, buf, count);
  }
  ssize_t Pread(int fd, void* buf, std::size_t count, off_t offset) override {
    return Fails(Call::kPread) ? -1 : Sys::Pread(fd, buf, count, offset);
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) override {
    if (Fails(Call::kWrite)) return -1;
    for (int nth : shortWrites_) {
      if (nth == counts_[Call::kWrite]) count /= 2;
    }
    writeSizes_.push_back(count);
    return Sys::Write(fd, buf, count);
  }
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    if (Fails(Call::kPwrite)) return -1;
    for (int nth : shortPwrites_) {
      if (nth == counts_[Call::kPwrite]) count /= 2;
    }
    return Sys::Pwrite(fd, buf, count, offset);
  }
  int Close(int fd) override {
    std::optional<Opening> opening;
    if (auto it = openedBy_.find(fd); it != openedBy_.end()) {
      opening = it->second;
      openedBy_.erase(it);
    }
    bool fails = Fails(Call::kClose);
    if (opening) {
      const int nth = ++closeCounts_[*opening];
      if (auto it = closeFaults_.find({*opening, nth}); it != closeFaults_.end()) {
        errno = it->second;
        fails = true;
      }
    }
    if (fails) {
      const int err = errno;
      Sys::Close(fd);  // Linux lets the handle go even when close reports an error
      errno = err;
      return -1;
    }
    return Sys::Close(fd);
  }
  int Fsync(int fd) override { return Fails(Call::kFsync) ? -1 : Sys::Fsync(fd); }
  int Fstat(int fd, struct stat* st) override {
    return Fails(Call::kFstat) ? -1 : Sys::Fstat(fd, st);
  }
  ssize_t GetXattr(int fd, const char* name, void* buf, std::size_t size) override {
    return Fails(Call::kGetXattr) ? -1 : Sys::GetXattr(fd, name, buf, size);
  }
  int FileFlags(int fd) override { return Fails(Call::kFileFlags) ? -1 : Sys::FileFlags(fd); }
  int SetFileFlags(int fd, int flags) override {
    return Fails(Call::kSetFileFlags) ? -1 : Sys::SetFileFlags(fd, flags);
  }
  ssize_t Readlink(int folder, const char* name, char* buf, std::size_t size) override {
    return Fails(Call::kReadlink) ? -1 : Sys::Readlink(folder, name, buf, size);
  }
  int Rename(int fromFolder, const char* from, int toFolder, const char* to) override {
    return Fails(Call::kRename) ? -1 : Sys::Rename(fromFolder, from, toFolder, to);
  }
  int Unlink(int folder, const char* name) override {
    return Fails(Call::kUnlink) ? -1 : Sys::Unlink(folder, name);
  }
  int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
    return Fails(Call::kLinkat) ? -1 : Sys::Linkat(fromFolder, from, toFolder, to, flags);
  }
  int Fchmod(int fd, mode_t mode) override {
    return Fails(Call::kFchmod) ? -1 : Sys::Fchmod(fd, mode);
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    return Fails(Call::kFchown) ? -1 : Sys::Fchown(fd, owner, group);
  }
  int Ftruncate(int fd, off_t length) override {
    return Fails(Call::kFtruncate) ? -1 : Sys::Ftruncate(fd, length);
  }
  int Fallocate(int fd, off_t offset, off_t length) override {
    if (Fails(Call::kFallocate)) return -1;
    if (auto it = halfFallocates_.find(counts_[Call::kFallocate]); it != halfFallocates_.end()) {
      (void)Sys::Fallocate(fd, offset, length / 2);
      errno = it->second;
      return -1;
    }
    return Sys::Fallocate(fd, offset, length);
  }
  int Flock(int fd, int operation) override {
    return Fails(Call::kFlock) ? -1 : Sys::Flock(fd, operation);
  }
  int ListDirectory(int fd, std::vector<std::string>* names) override {
    return Fails(Call::kListDirectory) ? -1 : Sys::ListDirectory(fd, names);
  }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return Fails(Call::kPoll) ? -1 : Sys::Poll(fds, count, timeoutMs);
  }
  int TcGetAttr(int fd, termios* modes) override {
    return Fails(Call::kTcGetAttr) ? -1 : Sys::TcGetAttr(fd, modes);
  }
  int TcSetAttr(int fd, int when, const termios* modes) override {
    return Fails(Call::kTcSetAttr) ? -1 : Sys::TcSetAttr(fd, when, modes);
  }
  int WindowSize(int fd, winsize* size) override {
    return Fails(Call::kWindowSize) ? -1 : Sys::WindowSize(fd, size);
  }
  uid_t EffectiveUser() override { return user_ ? *user_ : Sys::EffectiveUser(); }
  // The rights are never really given up in a test: only the calls are seen.
  int SetGroups(std::size_t count, const gid_t* groups) override {
    if (Fails(Call::kSetGroups)) return -1;
    groups_.assign(groups, groups + count);
    return 0;
  }
  int SetResGid(gid_t real, gid_t effective, gid_t saved) override {
    if (Fails(Call::kSetResGid)) return -1;
    gids_ = {real, effective, saved};
    return 0;
  }
  int SetResUid(uid_t real, uid_t effective, uid_t saved) override {
    if (Fails(Call::kSetResUid)) return -1;
    uids_ = {real, effective, saved};
    user_ = effective;
    return 0;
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
  int Mkdir(int folder, const char* name, mode_t mode) override {
    return Fails(Call::kMkdir) ? -1 : Sys::Mkdir(folder, name, mode);
  }
  int RemoveDirectory(int folder, const char* name) override {
    return Fails(Call::kRemoveDirectory) ? -1 : Sys::RemoveDirectory(folder, name);
  }
  int Fchdir(int fd) override { return Fails(Call::kFchdir) ? -1 : Sys::Fchdir(fd); }
  int CurrentDirectoryName(std::string* name) override {
    return Fails(Call::kCurrentDirectoryName) ? -1 : Sys::CurrentDirectoryName(name);
  }
  int Dup2(int from, int to) override { return Fails(Call::kDup2) ? -1 : Sys::Dup2(from, to); }

  // What SetGroups, SetResGid and SetResUid were last given.
  const std::vector<gid_t>& groups() const { return groups_; }
  const std::vector<gid_t>& gids() const { return gids_; }
  const std::vector<uid_t>& uids() const { return uids_; }

 private:
  bool Fails(Call call) {
    const int nth = ++counts_[call];
    if (auto it = lasting_.find(call); it != lasting_.end() && nth >= it->second.first) {
      errno = it->second.second;
      return true;
    }
    auto it = faults_.find({call, nth});
    if (it == faults_.end()) return false;
    errno = it->second;
    return true;
  }

  std::map<std::pair<Call, int>, int> faults_;
  std::map<Call, std::pair<int, int>> lasting_;  // from which call, and the error
  std::map<std::pair<Opening, int>, int> openFaults_;
  std::map<std::pair<Opening, int>, int> closeFaults_;
  std::map<Call, int> counts_;
  std::map<Opening, int> openCounts_;
  std::map<Opening, int> closeCounts_;
  std::map<int, Opening> openedBy_;
  std::vector<int> shortWrites_;
  std::vector<int> shortPwrites_;
  std::map<int, int> halfFallocates_;
  std::vector<std::size_t> writeSizes_;
  std::vector<std::size_t> readSizes_;
  std::optional<uid_t> user_;
  std::vector<gid_t> groups_;
  std::vector<gid_t> gids_;
  std::vector<uid_t> uids_;
};

}  // namespace yg::testing
