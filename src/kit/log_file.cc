#include "kit/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "files/file_lock.h"
#include "files/name_walk.h"
#include "files/output_file.h"

namespace yg {
namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr auto kLockWait = std::chrono::seconds(10);

// The folder's lock, held until the handle goes; none where the folder cannot
// be opened or locked, as on a file system without locks.
std::optional<HostFault> LockFolder(Sys& sys, std::string_view name, Handle* lock) {
  WalkedName found;
  if (auto fault = WalkName(sys, name, HostOp::kOpenWrite, &found)) return fault;
  const int fd = sys.Open(found.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  *lock = Handle(sys, fd);
  return LockWithin(sys, fd, kLockWait, HostOp::kOpenWrite);
}

// The old log's bytes after the new file's start.
std::optional<HostFault> CopyOldLog(Sys& sys, std::string_view name, OutputFile& out) {
  Handle old;
  if (auto fault = OpenForReading(sys, name, false, &old)) {
    return fault->err == ENOENT ? std::nullopt : fault;
  }
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = sys.Read(old.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFault{HostOp::kRead, errno};
    if (n == 0) return std::nullopt;
    if (auto fault = out.Write(block.data(), static_cast<std::size_t>(n))) return fault;
  }
}

}  // namespace

std::optional<HostFault> AddToLog(Sys& sys, std::string_view name, std::string_view lines) {
  Handle lock;
  if (auto fault = LockFolder(sys, name, &lock)) return fault;
  // A log lost to a crash loses a day's lines, not the older ones: no wait for the disk.
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  if (auto fault = out.Open(name)) return fault;
  if (auto fault = CopyOldLog(sys, name, out)) return fault;
  if (auto fault = out.Write(lines.data(), lines.size())) return fault;
  return out.Commit();
}

bool StandardOutputIsLog(Sys& sys, std::string_view name) {
  struct stat out {};
  if (sys.Fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  WalkedName found;
  if (WalkName(sys, name, HostOp::kOpenRead, &found) || !found.exists) return false;
  return found.st.st_dev == out.st_dev && found.st.st_ino == out.st_ino;
}

}  // namespace yg
