/*
 * Whole files are read into memory, compared or copied here in blocks of 64 KiB. CopyFileBytes
 * runs the copy: it opens the source, gives its stat to the OutputFile, opens that, lets PourInto
 * move the bytes and commits last. The flag in a CopyFault is true when the source side failed and
 * false when the output did.
 */
#include "files/file_copy.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/name_walk.h"

namespace yg {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// As much as fills `size` bytes, or less at the end.
ssize_t ReadFull(Sys& sys, int fd, char* into, std::size_t size) {
  // Short reads are gathered up, so a count below `size` means the end of the file was met.
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ReadRetrying(sys, fd, into + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

std::optional<HostFault> ReadWholeFile(Sys& sys, std::string_view name, std::size_t limit,
                                       std::string* bytes) {
  bytes->clear();
  Fd file;
  if (auto fault = OpenForReading(sys, name, false, &file)) return fault;
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = ReadRetrying(sys, file.get(), block.data(), block.size());
    if (n < 0) return HostFault{HostOp::kRead, errno};
    if (n == 0) return std::nullopt;
    // Tested before the append, so `bytes` never outgrows `limit`: with a limit of 10, a file of
    // 10 bytes passes and one of 11 gives EFBIG.
    if (bytes->size() + static_cast<std::size_t>(n) > limit) return HostFault{HostOp::kRead, EFBIG};
    bytes->append(block.data(), static_cast<std::size_t>(n));
  }
}

bool SameFiles(Sys& sys, std::string_view one, std::string_view other) {
  Fd a;
  Fd b;
  // False also covers files that cannot be opened or read, so it does not prove that the contents
  // differ.
  if (OpenForReading(sys, one, false, &a) || OpenForReading(sys, other, false, &b)) return false;
  struct stat stA {};
  struct stat stB {};
  if (sys.Fstat(a.get(), &stA) != 0 || sys.Fstat(b.get(), &stB) != 0) return false;
  if (stA.st_size != stB.st_size) return false;
  std::vector<char> blockA(kBlock);
  std::vector<char> blockB(kBlock);
  for (;;) {
    const ssize_t n = ReadFull(sys, a.get(), blockA.data(), blockA.size());
    const ssize_t m = ReadFull(sys, b.get(), blockB.data(), blockB.size());
    // Both blocks are filled as far as their files go, so unequal counts mean that one file ended
    // sooner.
    if (n < 0 || m < 0 || n != m) return false;
    if (n == 0) return true;
    if (std::memcmp(blockA.data(), blockB.data(), static_cast<std::size_t>(n)) != 0) return false;
  }
}

// Starts at the current offset of `from` and leaves the commit to the caller.
std::optional<CopyFault> PourInto(Sys& sys, int from, OutputFile& out) {
  std::vector<char> block(kBlock);
  for (;;) {
    const ssize_t n = ReadRetrying(sys, from, block.data(), block.size());
    if (n < 0) return CopyFault{true, HostFault{HostOp::kRead, errno}};
    if (n == 0) return std::nullopt;
    if (auto fault = out.Write(block.data(), static_cast<std::size_t>(n))) {
      return CopyFault{false, *fault};
    }
  }
}

std::optional<CopyFault> CopyFileBytes(Sys& sys, std::string_view from, std::string_view to,
                                       OutputFile::Durability durability) {
  Fd source;
  // The source comes first, so that one that cannot be opened ends the copy before `to` is
  // touched.
  if (auto fault = OpenForReading(sys, from, false, &source)) return CopyFault{true, *fault};
  struct stat sourceStat {};
  if (sys.Fstat(source.get(), &sourceStat) != 0) {
    return CopyFault{true, HostFault{HostOp::kOpenRead, errno}};
  }
  OutputFile out(sys, durability);
  out.MadeFrom(sourceStat);
  if (auto fault = out.Open(to)) return CopyFault{false, *fault};
  if (auto fault = PourInto(sys, source.get(), out)) return fault;
  if (auto fault = out.Commit()) return CopyFault{false, *fault};
  return std::nullopt;
}

}  // namespace yg
