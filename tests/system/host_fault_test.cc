/*
 * Pins down two translations with tables: a host operation and its errno into an error number, and
 * a phrase and an errno into a line of text. The rows call ErrorFor and Why directly with given
 * values, so no disk has to fail and no file is touched. A mismatch is reported with its row's
 * words and the loop goes on, so one wrong row does not hide the next.
 */
#include "system/host_fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "runtime/failure.h"

namespace yg {
namespace {

using Op = HostOp;

// Each row a refusal as an operator meets it on the board's machine.
TEST(ErrorFor, WhatTheOperatorIsTold) {
  // The errno alone does not settle the error, so a row needs the operation too. ENOSPC gives
  // kTooManyFiles on an open for writing but kDiskFull on a write; EIO gives kDeviceFault on a
  // write but kDeviceIoError on a read or a close.
  struct Case {
    const char* situation;
    HostOp op;
    // An errno, or kNotRegularFile, which is passed in the same place.
    int err;
    std::uint16_t error;
  };
  // The last three rows hold the fallbacks, which differ by operation: EXDEV becomes kTooManyFiles
  // on an open for writing and kPathFileAccessError on a close.
  const Case cases[] = {
      {"the configuration has not been written yet", Op::kOpenRead, ENOENT, kFileNotFound},
      {"the logon screen's folder is missing (writing creates the file)", Op::kOpenWrite, ENOENT,
       kPathNotFound},
      {"a file stands where a folder of the path should be", Op::kOpenRead, ENOTDIR, kPathNotFound},
      {"the path runs round a loop of links", Op::kOpenWrite, ELOOP, kPathNotFound},
      {"the path is longer than the host takes", Op::kOpenRead, ENAMETOOLONG, kPathNotFound},
      {"the file belongs to someone else", Op::kOpenWrite, EACCES, kPathFileAccessError},
      {"the folder may not be changed", Op::kClose, EPERM, kPathFileAccessError},
      {"a folder is named as the file", Op::kOpenRead, EISDIR, kPathFileAccessError},
      {"a pipe or a device is named as the logon screen", Op::kOpenWrite, kNotRegularFile,
       kPathFileAccessError},
      {"the disk is write-protected", Op::kOpenWrite, EROFS, kPermissionDenied},
      {"the logon screen is being run as a program", Op::kOpenWrite, ETXTBSY, kPermissionDenied},
      {"the logon screen is held by a board node", Op::kClose, EBUSY, kPermissionDenied},
      {"another node holds a lock on the file", Op::kOpenWrite, EAGAIN, kPermissionDenied},
      {"a write would have to wait for a lock", Op::kWrite, EWOULDBLOCK, kPermissionDenied},
      {"no file handle is free for the configuration", Op::kOpenRead, EMFILE, kFileNotFound},
      {"no file handle is free for the new file", Op::kOpenWrite, ENFILE, kTooManyFiles},
      {"the folder has no room for one more file", Op::kOpenWrite, ENOSPC, kTooManyFiles},
      {"the disk fills while the screen is written", Op::kWrite, ENOSPC, kDiskFull},
      {"the user's quota runs out at the close", Op::kClose, EDQUOT, kDiskFull},
      {"the file outgrows what the host allows", Op::kWrite, EFBIG, kDiskFull},
      {"the host has no memory left", Op::kRead, ENOMEM, kOutOfMemory},
      {"the disk fails while the configuration is read", Op::kRead, EIO, kDeviceIoError},
      {"the disk fails while the screen is written", Op::kWrite, EIO, kDeviceFault},
      {"the disk reports a lost write at the close", Op::kClose, EIO, kDeviceIoError},
      {"the drive is gone", Op::kOpenRead, ENXIO, kDeviceUnavailable},
      {"no such drive", Op::kOpenWrite, ENODEV, kDeviceUnavailable},
      {"the floppy was taken out", Op::kOpenRead, ENOMEDIUM, kDiskNotReady},
      {"the disk in the drive is of the wrong kind", Op::kRead, EMEDIUMTYPE, kDiskMediaError},
      {"anything else refuses an open for reading", Op::kOpenRead, EINVAL, kFileNotFound},
      {"anything else refuses an open for writing", Op::kOpenWrite, EXDEV, kTooManyFiles},
      {"anything else refuses a close (a rename across disks)", Op::kClose, EXDEV,
       kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorFor(c.op, c.err), c.error) << c.situation;
  }
}

// What failed, then the host's words for why, as the kit's lines say it.
TEST(Why, NamesWhatFailedAndTheHostsText) {
  struct Case {
    const char* what;
    int err;
    // The whole line: the phrase, a colon and a space, then the reason. The ENOENT and EEXIST rows
    // expect the C library's English wording; kLockedOut is passed like an errno but has words of
    // its own.
    std::string said;
  } cases[] = {
      {"cannot open /dev/null", ENOENT, "cannot open /dev/null: No such file or directory"},
      {"no scratch folder in /tmp", EEXIST, "no scratch folder in /tmp: File exists"},
      {"cannot lock the scratch board", kLockedOut,
       "cannot lock the scratch board: Locked by another process"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Why(c.what, c.err), c.said) << c.what;
  }
}

}  // namespace
}  // namespace yg
