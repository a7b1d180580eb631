/*
 * Positioned reads and writes are repeated here until a range is done, since one call may move
 * fewer bytes than asked. CopyRange passes each block it reads to PwriteWhole, while SumRange only
 * reads. Both work through the caller's block, which must not be empty: a read of zero bytes
 * counts as the end of the file.
 */
#include "files/byte_copy.h"

#include <algorithm>
#include <cerrno>

namespace yg {

void ByteSum::Add(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    value_ ^= static_cast<unsigned char>(bytes[i]);
    value_ *= 0x100000001b3ull;
  }
}

std::optional<HostFault> PwriteWhole(Sys& sys, int fd, const char* bytes, std::size_t count,
                                     off_t at) {
  std::size_t put = 0;
  while (put < count) {
    // When a write takes 4 of 10 bytes, the next one offers the other 6 at `at` + 4.
    const ssize_t m = sys.Pwrite(fd, bytes + put, count - put, at + static_cast<off_t>(put));
    if (m < 0 && errno == EINTR) continue;
    if (m < 0) return HostFault{HostOp::kWrite, errno};
    if (m == 0) return HostFault{HostOp::kWrite, ENOSPC};
    put += static_cast<std::size_t>(m);
  }
  return std::nullopt;
}

std::optional<HostFault> CopyRange(Sys& sys, const ByteRange& range, std::vector<char>& block,
                                   off_t* copied, ByteSum* sum) {
  off_t done = 0;
  *copied = 0;
  while (done < range.size) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(range.size - done, block.size()));
    const ssize_t n = PreadRetrying(sys, range.from, block.data(), want, range.fromAt + done);
    if (n < 0) return HostFault{HostOp::kRead, errno};
    if (n == 0) break;
    // The sum takes the block before it is written, so after a write fault it can hold bytes that
    // *copied leaves out.
    if (sum != nullptr) sum->Add(block.data(), static_cast<std::size_t>(n));
    if (auto fault = PwriteWhole(sys, range.to, block.data(), static_cast<std::size_t>(n),
                                 range.toAt + done)) {
      return fault;
    }
    done += n;
    *copied = done;
  }
  return std::nullopt;
}

bool SumRange(Sys& sys, int fd, off_t at, off_t size, std::vector<char>& block, ByteSum* sum) {
  off_t done = 0;
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(size - done, block.size()));
    const ssize_t n = PreadRetrying(sys, fd, block.data(), want, at + done);
    // An early end is a failure here, unlike in CopyRange.
    if (n <= 0) return false;
    sum->Add(block.data(), static_cast<std::size_t>(n));
    done += n;
  }
  return true;
}

}  // namespace yg
