#include "kit/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/file_copy.h"
#include "files/name_walk.h"
#include "files/output_file.h"
#include "files/path.h"
#include "files/temporary_names.h"
#include "kit/board_lock.h"

namespace yg {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::string_view kPendingPrefix = ".yulegram-pending-";
constexpr std::size_t kPendingDigits = 16;
// A day's lines with the run's text at its longest, and room to spare.
constexpr std::size_t kMaxPending = 1024 * 1024;

bool IsPendingName(std::string_view name) {
  if (!name.starts_with(kPendingPrefix) || name.size() != kPendingPrefix.size() + kPendingDigits)
    return false;
  return std::all_of(name.begin() + static_cast<long>(kPendingPrefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct Pending {
  std::string name;
  std::string lines;
};

// A waiting file's lines, when it is the runner's own: in a directory that
// others may write, nobody else's lines go into the log.
bool ReadOwnFile(Sys& sys, const std::string& name, std::string* lines) {
  Fd file;
  struct stat st {};
  if (OpenForReading(sys, name, false, &file) || sys.Fstat(file.get(), &st) != 0 ||
      st.st_uid != sys.EffectiveUser() || st.st_nlink != 1 ||
      static_cast<std::size_t>(st.st_size) > kMaxPending) {
    return false;
  }
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = ReadRetrying(sys, file.get(), block.data(), block.size());
    if (n < 0 || lines->size() + static_cast<std::size_t>(n) > kMaxPending) return false;
    if (n == 0) return true;
    lines->append(block.data(), static_cast<std::size_t>(n));
  }
}

// The lines that waited, oldest first (each starts with its dated line);
// only the runner's own regular files with one hard link, of the exact name form.
std::vector<Pending> WaitingLines(Sys& sys) {
  std::vector<Pending> waiting;
  const int fd = OpenRetrying(sys, AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return waiting;
  std::vector<std::string> names;
  {
    Fd listed(sys, fd);
    if (sys.ListDirectory(fd, &names) != 0) return waiting;
  }
  for (const std::string& name : names) {
    if (!IsPendingName(name)) continue;
    Pending pending{name, {}};
    if (ReadOwnFile(sys, name, &pending.lines)) waiting.push_back(std::move(pending));
  }
  std::sort(waiting.begin(), waiting.end(),
            [](const Pending& a, const Pending& b) { return a.lines < b.lines; });
  return waiting;
}

// A log in another directory than the board's has a lock there too.
std::optional<HostFault> LockLogDirectory(Sys& sys, std::string_view name, Fd* lock) {
  const std::string dir(DirectoryPart(name));
  if (dir.empty()) return std::nullopt;
  WalkedName found;
  if (auto fault = WalkName(sys, name, HostOp::kOpenWrite, &found)) return fault;
  struct stat here {};
  struct stat there {};
  if (sys.Fstat(found.directory.get(), &there) != 0) return HostFault{HostOp::kOpenWrite, errno};
  const int cwd = OpenRetrying(sys, AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (cwd >= 0) {
    Fd board(sys, cwd);
    if (sys.Fstat(cwd, &here) == 0 && here.st_dev == there.st_dev && here.st_ino == there.st_ino)
      return std::nullopt;
  }
  if (TakeBoardLock(sys, found.dirPrefix.empty() ? "." : found.dirPrefix, LockUse::kCreate,
                    kBoardLockWait, lock)) {
    return HostFault{HostOp::kOpenWrite, kLockedOut};
  }
  return std::nullopt;
}

// The old log's bytes after the new file's start.
std::optional<HostFault> CopyOldLog(Sys& sys, std::string_view name, OutputFile& out) {
  Fd old;
  if (auto fault = OpenForReading(sys, name, false, &old)) {
    return fault->err == ENOENT ? std::nullopt : fault;
  }
  if (auto fault = PourInto(sys, old.get(), out)) return fault->fault;
  return std::nullopt;
}

}  // namespace

std::optional<HostFault> AddToLog(Sys& sys, std::string_view name, std::string_view lines) {
  Fd lock;
  if (auto fault = LockLogDirectory(sys, name, &lock)) return fault;
  const std::vector<Pending> waiting = WaitingLines(sys);
  // A log lost to a crash loses a day's lines, not the older ones: no wait for the disk.
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  if (auto fault = out.Open(name)) return fault;
  if (auto fault = CopyOldLog(sys, name, out)) return fault;
  for (const Pending& pending : waiting) {
    if (auto fault = out.Write(pending.lines.data(), pending.lines.size())) return fault;
  }
  if (auto fault = out.Write(lines.data(), lines.size())) return fault;
  if (auto fault = out.Commit()) return fault;
  for (const Pending& pending : waiting) (void)sys.Unlink(AT_FDCWD, pending.name.c_str());
  return std::nullopt;
}

std::optional<std::string> KeepForLater(Sys& sys, std::string_view lines) {
  TemporaryNames names;
  const std::string name = std::string(kPendingPrefix) + names.Digits();
  // Its own name, so that no lock is needed: it appears whole, by a rename;
  // the runner's alone to read, as the log may be.
  OutputFile out(sys, OutputFile::Durability::kSynced);
  struct stat privately {};
  privately.st_mode = S_IFREG | 0600;
  privately.st_gid = ::getegid();
  out.MadeFrom(privately);
  if (out.Open(name) || out.Write(lines.data(), lines.size()) || out.Commit()) return std::nullopt;
  return name;
}

bool StandardOutputIsLog(Sys& sys, std::string_view name) {
  struct stat out {};
  if (sys.Fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  WalkedName found;
  if (WalkName(sys, name, HostOp::kOpenRead, &found) || !found.exists) return false;
  return found.st.st_dev == out.st_dev && found.st.st_ino == out.st_ino;
}

}  // namespace yg
