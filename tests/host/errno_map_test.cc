#include "host/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/failure.h"

namespace yg {
namespace {

constexpr HostOp kOps[] = {HostOp::kOpenRead, HostOp::kOpenWrite, HostOp::kRead, HostOp::kWrite,
                           HostOp::kClose};

struct Row {
  int err;
  // open-read, open-write, read, write, close
  std::uint16_t expected[5];
};

// The conditions of the failure tables as an operator meets them.
TEST(ErrorFor, HostConditionsByKindOfCall) {
  const Row rows[] = {
      // A missing file reads as not found; writing creates it, so only a folder can be missing.
      {ENOENT, {kFileNotFound, kPathNotFound, kDeviceIoError, kDeviceIoError, kDeviceIoError}},
      {ENOTDIR, {kPathNotFound, kPathNotFound, kDeviceIoError, kDeviceIoError, kPathNotFound}},
      {ELOOP, {kPathNotFound, kPathNotFound, kDeviceIoError, kDeviceIoError, kPathNotFound}},
      {ENAMETOOLONG, {kPathNotFound, kPathNotFound, kDeviceIoError, kDeviceIoError, kPathNotFound}},
      // Access refused, a folder in the way: 75 everywhere.
      {EACCES, {75, 75, 75, 75, 75}},
      {EPERM, {75, 75, 75, 75, 75}},
      {EISDIR, {75, 75, 75, 75, 75}},
      {kNotRegularFile, {75, 75, 75, 75, 75}},  // a pipe or a device in the file's place
      // Write-protected medium, busy or locked files: 70.
      {EROFS, {70, 70, 70, 70, 70}},
      {ETXTBSY, {70, 70, 70, 70, 70}},
      {EBUSY, {70, 70, 70, 70, 70}},
      {EAGAIN, {70, 70, 70, 70, 70}},
      // No handle free.
      {EMFILE, {kFileNotFound, kTooManyFiles, 57, 57, 57}},
      {ENFILE, {kFileNotFound, kTooManyFiles, 57, 57, 57}},
      // No room: the folder when creating, the disk when writing.
      {ENOSPC, {kFileNotFound, kTooManyFiles, 57, kDiskFull, kDiskFull}},
      {EDQUOT, {kFileNotFound, kTooManyFiles, 57, kDiskFull, kDiskFull}},
      {EFBIG, {kFileNotFound, kTooManyFiles, 57, kDiskFull, kDiskFull}},
      {ENOMEM, {7, 7, 7, 7, 7}},
      {EIO, {57, 57, 57, kDeviceFault, 57}},
      {ENXIO, {68, 68, 68, 68, 68}},
      {ENODEV, {68, 68, 68, 68, 68}},
      {ENOMEDIUM, {71, 71, 71, 71, 71}},
      {EMEDIUMTYPE, {72, 72, 72, 72, 72}},
      // Anything else: the open is refused, or the read, write or close.
      {EINVAL, {kFileNotFound, kTooManyFiles, 75, 75, 75}},
      {EXDEV, {kFileNotFound, kTooManyFiles, 75, 75, 75}},
      {0, {kFileNotFound, kTooManyFiles, 75, 75, 75}},
  };
  for (const Row& row : rows) {
    for (std::size_t op = 0; op < 5; ++op) {
      EXPECT_EQ(ErrorFor(kOps[op], row.err), row.expected[op])
          << "errno " << row.err << ", kind " << op;
    }
  }
  EXPECT_EQ(ErrorFor(HostOp::kWrite, EWOULDBLOCK), kPermissionDenied);
}

}  // namespace
}  // namespace yg
