#include "system/host_fault.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "runtime/failure.h"

namespace yg {
namespace {

struct Row {
  int err;
  // Columns in the order of HostOp: open-read, open-write, read, write, close.
  std::uint16_t number[5];
};

// One row per host condition; the first row that names the errno decides.
//
// - A missing file is 53 when opening it for reading. When opening for writing
//   the file is created, so ENOENT there can only mean a directory on the way is
//   missing: 76. (The reading side tells a missing directory from a missing file
//   by looking at the parent directory before it takes this table.)
// - Refusals of access, a directory in the file's place and a host that does not
//   permit the operation are 75.
// - A read-only file system is the write-protected medium: 70. A file busy in
//   another process (a running program, a mount point, a lock) is the sharing
//   or locking refusal: 70.
// - Running out of file descriptors is 53 for reading and 67 for writing, as is any
//   other refusal of an open for which there is no row.
// - No room when a file is created is the directory that can take no more
//   entries: 67. No room, over quota or too big while writing is the short
//   write of a full disk: 61; close and fsync report delayed writes the same way.
// - EIO while writing or making writes durable is the disk's write fault: 25;
//   elsewhere it is a general device failure: 57.
// - A device or unit that is not there is 68; no medium in the drive is 71, a
//   medium the drive cannot read is 72.
// - A name that cannot be followed to its end (too many symbolic links, too long) is a
//   path that is not found: 76.
// - A pipe, a device or a socket where a file is expected is refused like a
//   directory in the file's place: 75. So are a dangling symbolic link, which is not
//   written through, a name another user could have pointed a run as
//   root at, and a file written in place whose old bytes have nowhere to go.
// - A lock that another process holds past the wait is the locking refusal: 70,
//   as is a file that another process keeps changing while it is opened.
// clang-format off
constexpr Row kRows[] = {
    //                open-read             open-write            read                  write                 close
    {ENOENT,       {kFileNotFound,        kPathNotFound,        kDeviceIoError,       kDeviceIoError,       kDeviceIoError}},
    {ENOTDIR,      {kPathNotFound,        kPathNotFound,        kDeviceIoError,       kDeviceIoError,       kPathNotFound}},
    {ELOOP,        {kPathNotFound,        kPathNotFound,        kDeviceIoError,       kDeviceIoError,       kPathNotFound}},
    {ENAMETOOLONG, {kPathNotFound,        kPathNotFound,        kDeviceIoError,       kDeviceIoError,       kPathNotFound}},
    {EACCES,       {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {EPERM,        {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {EISDIR,       {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {kNotRegularFile, {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {kDanglingLink, {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {kAnotherUsersName, {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {kNoRoomForOldBytes, {kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError}},
    {kNameChanged, {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {kLockedOut,   {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {EROFS,        {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {ETXTBSY,      {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {EBUSY,        {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {EAGAIN,       {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {EWOULDBLOCK,  {kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied,    kPermissionDenied}},
    {EMFILE,       {kFileNotFound,        kTooManyFiles,        kDeviceIoError,       kDeviceIoError,       kDeviceIoError}},
    {ENFILE,       {kFileNotFound,        kTooManyFiles,        kDeviceIoError,       kDeviceIoError,       kDeviceIoError}},
    {ENOSPC,       {kFileNotFound,        kTooManyFiles,        kDeviceIoError,       kDiskFull,            kDiskFull}},
    {EDQUOT,       {kFileNotFound,        kTooManyFiles,        kDeviceIoError,       kDiskFull,            kDiskFull}},
    {EFBIG,        {kFileNotFound,        kTooManyFiles,        kDeviceIoError,       kDiskFull,            kDiskFull}},
    {ENOMEM,       {kOutOfMemory,         kOutOfMemory,         kOutOfMemory,         kOutOfMemory,         kOutOfMemory}},
    {EIO,          {kDeviceIoError,       kDeviceIoError,       kDeviceIoError,       kDeviceFault,         kDeviceIoError}},
    {ENXIO,        {kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable}},
    {ENODEV,       {kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable,   kDeviceUnavailable}},
    {ENOMEDIUM,    {kDiskNotReady,        kDiskNotReady,        kDiskNotReady,        kDiskNotReady,        kDiskNotReady}},
    {EMEDIUMTYPE,  {kDiskMediaError,      kDiskMediaError,      kDiskMediaError,      kDiskMediaError,      kDiskMediaError}},
};
// clang-format on

// Any other errno: an open that the host refuses, or a read, write or close
// that it refuses.
constexpr Row kDefault = {0,
                          {kFileNotFound, kTooManyFiles, kPathFileAccessError, kPathFileAccessError,
                           kPathFileAccessError}};

}  // namespace

std::uint16_t ErrorFor(HostOp op, int err) {
  const auto column = static_cast<std::size_t>(op);
  for (const Row& row : kRows) {
    if (row.err == err) return row.number[column];
  }
  return kDefault.number[column];
}

bool NoUnnamedFilesHere(int err) {
  // Kernels and file systems without unnamed files answer one of these.
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

bool NoLocksHere(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS;
}

std::string HostErrorText(int err) {
  switch (err) {
    case kNotRegularFile:
      return "Not a regular file";
    case kDanglingLink:
      return "Not writing through a dangling symbolic link";
    case kAnotherUsersName:
      return "A name on the way can be changed by another user: run yulegram as the board's user";
    case kLockedOut:
      return "Locked by another process";
    case kNoRoomForOldBytes:
      return "Nowhere to keep the old bytes (the current directory, TMPDIR, /var/tmp)";
    case kNameChanged:
      return "Changed by another process while it was opened";
    default:
      return std::strerror(err);
  }
}

std::string Why(std::string_view what, int err) {
  return std::string(what) + ": " + HostErrorText(err);
}

std::string HostFaultText(const HostFault& fault) {
  if (fault.damaged) {
    const std::string text = HostErrorText(fault.err) + "; " + fault.where + " is damaged, ";
    if (fault.oldBytesInJournal) {
      return text + "its old bytes are kept in " + fault.oldBytesAt +
             ", from which the next run puts them back";
    }
    return text + "its old bytes are in " + fault.oldBytesAt;
  }
  if (fault.err == kAnotherUsersName && !fault.where.empty()) {
    return fault.where + " can be changed by another user" +
           (fault.throughAcl ? " through its ACL" : "") + ": run yulegram as the board's user";
  }
  return HostErrorText(fault.err);
}

}  // namespace yg
