#include "kit/preview_scratch_board.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <vector>

#include "files/output_file.h"
#include "files/path.h"
#include "files/temporary_names.h"

namespace yg {
namespace {

constexpr std::string_view kPrefix = "yulegram-preview.";
constexpr int kNameTries = 20;
// The board's own files and its greetings' directory; nothing a preview makes is deeper.
constexpr int kDeepest = 1;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsScratchBoardName(std::string_view name) {
  return name.starts_with(kPrefix) && IsNameDigits(name.substr(kPrefix.size()));
}

// Whether `name` in `base` is still the directory `held` was opened as.
bool StillNamed(Sys& sys, int base, const std::string& name, int held) {
  struct stat mine {};
  struct stat there {};
  if (sys.Fstat(held, &mine) != 0) return false;
  const int named = OpenRetrying(sys, base, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (named < 0) return false;
  Fd handle(sys, named);
  return sys.Fstat(named, &there) == 0 && there.st_ino == mine.st_ino &&
         there.st_dev == mine.st_dev;
}

// Every entry of `folder` unlinked, never followed; a directory among them
// emptied and removed too, down to kDeepest.
void RemoveContents(Sys& sys, int dirFd, int depth) {
  const int listed = OpenRetrying(sys, dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listed < 0) return;
  std::vector<std::string> names;
  {
    Fd handle(sys, listed);
    if (sys.ListDirectory(listed, &names) != 0) return;
  }
  for (const std::string& name : names) {
    if (sys.Unlink(dirFd, name.c_str()) == 0 || depth >= kDeepest) continue;
    const int inner = OpenRetrying(sys, dirFd, name.c_str(), kDirectoryFlags, 0);
    if (inner < 0) continue;
    {
      Fd handle(sys, inner);
      RemoveContents(sys, inner, depth + 1);
    }
    (void)sys.RemoveDirectory(dirFd, name.c_str());
  }
}

// Removes one board if a killed preview left it: opened without following a
// symbolic link, and taken only under its lock while its name is still its own.
void RemoveIfDead(Sys& sys, int base, const std::string& name, uid_t runner) {
  const int fd = OpenRetrying(sys, base, name.c_str(), kDirectoryFlags, 0);
  if (fd < 0) return;
  Fd board(sys, fd);
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != runner) return;
  // A live preview holds its board locked; a file system without locks
  // cannot tell, and keeps it.
  if (sys.Flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  if (!StillNamed(sys, base, name, fd)) return;
  RemoveContents(sys, fd, 0);
  (void)sys.RemoveDirectory(base, name.c_str());
}

}  // namespace

ScratchBoard::~ScratchBoard() {
  if (!folder_.valid()) return;
  // Removed while still locked: no sweep takes a part of it meanwhile.
  RemoveContents(sys_, folder_.get(), 0);
  (void)sys_.RemoveDirectory(base_.get(), name_.c_str());
}

std::optional<std::string> ScratchBoard::Make(const std::string& base) {
  const int fd = OpenRetrying(sys_, AT_FDCWD, base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return Why("no scratch directory in " + base, errno);
  base_ = Fd(sys_, fd);
  TemporaryNames names;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = std::string(kPrefix) + names.Digits();
    if (sys_.Mkdir(fd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return Why("no scratch directory in " + base, errno);
    }
    std::optional<std::string> why;
    if (Hold(fd, name, &why)) {
      path_ = base + "/" + name;
      name_ = name;
      return std::nullopt;
    }
    if (why) return why;
  }
  return Why("no scratch directory in " + base, EEXIST);
}

bool ScratchBoard::Hold(int base, const std::string& name, std::optional<std::string>* why) {
  const int fd = OpenRetrying(sys_, base, name.c_str(), kDirectoryFlags, 0);
  if (fd < 0) return false;  // another preview's sweep took it first
  Fd folder(sys_, fd);
  // Ours once it is locked and still under its name: a sweep that took it for
  // a dead one before the lock holds it, or has removed it.
  if (sys_.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (!NoLocksHere(errno)) {
      *why = Why("cannot lock the scratch board", errno);
      (void)sys_.RemoveDirectory(base, name.c_str());
      return false;
    }
  }
  if (!StillNamed(sys_, base, name, fd)) return false;
  folder_ = std::move(folder);
  return true;
}

std::optional<std::string> ScratchBoard::Put(std::string_view name, std::string_view bytes) {
  const std::string dir(DirectoryPart(name));
  if (!dir.empty() && sys_.Mkdir(folder_.get(), dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Why("cannot make " + dir + " in the scratch board", errno);
  }
  OutputFile out(sys_, OutputFile::Durability::kAtomicOnly);
  const std::string path = path_ + "/" + std::string(name);
  std::optional<HostFault> fault = out.Open(path);
  if (!fault) fault = out.Write(bytes.data(), bytes.size());
  if (!fault) fault = out.Commit();
  if (fault)
    return "cannot write " + std::string(name) + " in the scratch board: " + HostFaultText(*fault);
  return std::nullopt;
}

std::optional<std::string> ScratchBoard::Enter() {
  if (sys_.Fchdir(folder_.get()) != 0) return Why("cannot enter the scratch board", errno);
  return std::nullopt;
}

std::optional<std::string> ScratchBoard::Leave(int back) {
  if (sys_.Fchdir(back) != 0) return Why("cannot go back to the board", errno);
  return std::nullopt;
}

void RemoveDeadScratchBoards(Sys& sys, const std::string& base) {
  const int fd = OpenRetrying(sys, AT_FDCWD, base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  Fd folder(sys, fd);
  std::vector<std::string> names;
  {
    const int listed = OpenRetrying(sys, fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (listed < 0) return;
    Fd handle(sys, listed);
    if (sys.ListDirectory(listed, &names) != 0) return;
  }
  const uid_t runner = sys.EffectiveUser();
  for (const std::string& name : names) {
    if (IsScratchBoardName(name)) RemoveIfDead(sys, fd, name, runner);
  }
}

}  // namespace yg
