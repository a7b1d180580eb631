// Which error number a refused host call becomes, by the kind of call.
#pragma once

#include <cstdint>
#include <string>

namespace yg {

enum class HostOp : std::uint8_t {
  kOpenRead,   // opening an existing file for reading
  kOpenWrite,  // opening a file for writing, or creating it (its temporary included)
  kRead,
  kWrite,  // a write, and the flush to the disk that makes it durable
  kClose,  // closing a handle, and putting a finished file in place
};

// The errno-like value of a name that stands for something other than a
// regular file (a pipe, a device, a socket); no errno of the host says so.
inline constexpr int kNotRegularFile = 0x10000;

// The error number for errno `err` met by a call of kind `op`.
std::uint16_t ErrorFor(HostOp op, int err);

// The host's text for an errno, and for kNotRegularFile.
std::string HostErrorText(int err);

}  // namespace yg
