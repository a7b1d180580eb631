// Bytes moved between two open files and summed, a block at a time, so that
// memory stays the same whatever the size: the write in place, its journal
// and the journal's recovery share them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "system/host_fault.h"
#include "system/sys.h"

namespace yg {

// The bytes a file written in place moves at a time.
inline constexpr std::size_t kCopyBlock = 256 * 1024;

// A sum of bytes that tells one content from another (FNV-1a, 64 bits): not
// proof against a forger, which nothing here needs, since whoever could forge
// the bytes could write the file.
class ByteSum {
 public:
  void Add(const char* bytes, std::size_t count);
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// One run of bytes: `size` of them from `fromAt` in `from` to `toAt` in `to`.
struct ByteRange {
  int from;
  off_t fromAt;
  int to;
  off_t toAt;
  off_t size;
};

// Copies the range with pread and pwrite, stopping early where the source
// ends; *copied says how far it came, and `sum`, when given, gets the bytes
// copied. Read faults are kRead, write faults kWrite (a write that takes
// nothing, ENOSPC).
std::optional<HostFault> CopyRange(Sys& sys, const ByteRange& range, std::vector<char>& block,
                                   off_t* copied, ByteSum* sum = nullptr);

// Sums `size` bytes of `fd` from `at`: false when they cannot all be read.
bool SumRange(Sys& sys, int fd, off_t at, off_t size, std::vector<char>& block, ByteSum* sum);

// Writes all of `bytes` at `at` with pwrite: a fault of kind kWrite, or nothing.
std::optional<HostFault> PwriteWhole(Sys& sys, int fd, const char* bytes, std::size_t count,
                                     off_t at);

}  // namespace yg
