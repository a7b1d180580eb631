// What the tests of the output file and of its two ways share: the old screen
// a file holds before, a whole write through an OutputFile, another run's
// sweep, a piece of a test run in a child, for the runs that end by a signal,
// the place of the scratch files and the current folder (where a write in
// place's journal goes first) for a test's life, a board with both, and
// faults that hit one file alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "files/output_file.h"
#include "support/fault_sys.h"
#include "support/temp_folder.h"
#include "system/host_fault.h"

namespace yg::testing {

inline std::string OldScreen() {
  return std::string(3000, 'o') + "end of the old screen";
}

inline std::optional<HostFault> WriteWholeFile(OutputFile& out, const std::string& name,
                                               const std::string& bytes) {
  if (auto fault = out.Open(name)) return fault;
  if (auto fault = out.Write(bytes.data(), bytes.size())) return fault;
  return out.Commit();
}

// Another run's sweep of the temporaries that killed writers of `name` left.
inline void SweepLeftoversOf(const std::string& name) {
  WalkedName found;
  if (!WalkName(RealSys(), name, HostOp::kOpenRead, &found) && found.exists) {
    RemoveLeftoverTemporaries(RealSys(), found);
  }
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Sets TMPDIR for a test's life, so that the places the scratch files may go
// are known: TMPDIR, /var/tmp, /tmp.
class ScratchIn {
 public:
  explicit ScratchIn(const std::string& folder) {
    const char* old = ::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScratchIn() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// Makes `folder` the current folder for a test's life: the board's folder,
// where a journal goes when it takes one.
class InFolder {
 public:
  explicit InFolder(const std::string& folder)
      : saved_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (::chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder;
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder() {
    if (::fchdir(saved_) != 0) ADD_FAILURE() << "cannot go back";
    ::close(saved_);
  }

 private:
  int saved_;
};

// A logon screen written in place in a directory of its own, with a scratch
// directory as TMPDIR and a board directory as the current one, so that a
// test can list every journal and scratch file a write leaves.
class WriteInPlaceBoard : public ::testing::Test {
 protected:
  TempFolder folder;
  TempFolder scratch;
  TempFolder board;
  ScratchIn in{scratch.path()};
  InFolder at{board.path()};
  const std::string logon = folder / "logon.ans";
};

// A FaultSys whose chosen faults, and counts, of the calls that read, write,
// reserve, cut and sync hit the file at `path` alone: the same calls on its
// journal and its scratch files go through uncounted.
class FaultsOnFile : public FaultSys {
 public:
  explicit FaultsOnFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) ADD_FAILURE() << "no " << path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  ssize_t Pread(int fd, void* buf, std::size_t count, off_t offset) override {
    return OnFile(fd) ? FaultSys::Pread(fd, buf, count, offset)
                      : Sys::Pread(fd, buf, count, offset);
  }
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    return OnFile(fd) ? FaultSys::Pwrite(fd, buf, count, offset)
                      : Sys::Pwrite(fd, buf, count, offset);
  }
  int Fsync(int fd) override { return OnFile(fd) ? FaultSys::Fsync(fd) : Sys::Fsync(fd); }
  int Ftruncate(int fd, off_t length) override {
    return OnFile(fd) ? FaultSys::Ftruncate(fd, length) : Sys::Ftruncate(fd, length);
  }
  int Fallocate(int fd, off_t offset, off_t length) override {
    return OnFile(fd) ? FaultSys::Fallocate(fd, offset, length)
                      : Sys::Fallocate(fd, offset, length);
  }

 protected:
  bool OnFile(int fd) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  }

 private:
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace yg::testing
