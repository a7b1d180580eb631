/*
 * Checks which bytes FileTable sends to the host and what remains of an old file when a step
 * fails. Lines pass through a 512-byte buffer into an unnamed temporary; the close sends the rest,
 * syncs it, and links and renames it over the target, so until then the old bytes stay readable.
 * If the folder refuses the temporary or the rename, an existing file is written in place instead.
 * Tests compare the target's bytes and permission bits, and the folder's listing, where a leftover
 * temporary would show. A failed write or close frees the number, unlike a failed read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_table.h"
#include "support/failure_check.h"
#include "support/fault_sys.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using namespace std::string_literals;

using testing::Call;
using testing::ErrorOf;
using testing::FaultSys;
using testing::Opening;
using testing::PermissionBits;
using testing::ReadBytes;
using testing::SmallMount;
using testing::TempFolder;
using testing::WriteBytes;

constexpr const char* kConfigBytes = "C:\\Ansi\\\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n";

// Uses number 1 from open to close, so the caller must have it free. A failure at any step passes
// through to the caller.
void WriteConfig(FileTable& files, const std::string& name) {
  files.OpenTextFile(name, 1, FileMode::kWriting);
  files.WriteLine(1, "C:\\Ansi\\");
  files.WriteLine(1, "C:\\Telegard\\Afiles\\Logon.ans");
  files.CloseTextFile(1);
}

TEST(TextFileWrite, WritesLinesWithCrLfAndNothingAfter) {
  TempFolder folder;
  FileTable files;
  WriteConfig(files, folder / "YULCFG.DAT");
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), kConfigBytes);
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");

  files.OpenTextFile(folder / "empty-lines", 1, FileMode::kWriting);
  files.WriteLine(1, "");
  files.WriteLine(1, "");
  files.CloseTextFile(1);
  EXPECT_EQ(ReadBytes(folder / "empty-lines"), "\r\n\r\n");

  // Every byte goes out as it is: no wrapping, no translation.
  const std::string odd = std::string("\0\x1a\r\n\xff \t", 7) + std::string(700, 'z');
  // The explicit length of 7 keeps the leading NUL in the string. Writing gives 0x1a and CR LF no
  // meaning, though reading does, so this file would not read back as the one line written.
  files.OpenTextFile(folder / "odd", 1, FileMode::kWriting);
  files.WriteLine(1, odd);
  files.CloseTextFile(1);
  EXPECT_EQ(ReadBytes(folder / "odd"), odd + "\r\n");
}

TEST(TextFileWrite, ReplacesAnOldFileWhole) {
  TempFolder folder;
  // Longer than the 40 new bytes, so writing over the old file without cutting it off would leave
  // a tail of o.
  WriteBytes(folder / "YULCFG.DAT", std::string(1000, 'o'));
  FileTable files;
  WriteConfig(files, folder / "YULCFG.DAT");
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), kConfigBytes);

  files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kWriting);
  files.CloseTextFile(1);
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), "");
  EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");
}

TEST(TextFileWrite, AFolderThatTakesNoTemporaryIsWrittenInPlace) {
  // Root may always make names, so the refusal of the temporary is injected.
  for (int err : {EACCES, EPERM}) {
    TempFolder folder;
    WriteBytes(folder / "YULCFG.DAT", std::string(1000, 'o'));
    ::chmod((folder / "YULCFG.DAT").c_str(), 0640);
    FaultSys sys;
    // The first open of an unnamed file is the one for the temporary. EACCES and EPERM there mean
    // a folder that takes no new names, not a failed open, and the old file is then written
    // itself. It must still be cut from 1000 bytes to 40 and keep its 0640.
    sys.FailOpen(Opening::kUnnamed, 1, err);
    FileTable files(sys);
    WriteConfig(files, folder / "YULCFG.DAT");
    EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), kConfigBytes) << err;
    EXPECT_EQ(PermissionBits(folder / "YULCFG.DAT"), 0640u);
    EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");

    FaultSys again;
    again.FailOpen(Opening::kUnnamed, 1, err);
    FileTable table(again);
    table.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kWriting);
    table.CloseTextFile(1);
    EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), "") << "closed without a line, it is left empty";
  }
}

TEST(TextFileWrite, AFolderThatRefusesTheRenameGetsItInPlace) {
  // A sticky folder refuses the rename over another's file that we may write.
  for (int err : {EPERM, EACCES}) {
    TempFolder folder;
    WriteBytes(folder / "YULCFG.DAT", std::string(1000, 'o'));
    ::chmod((folder / "YULCFG.DAT").c_str(), 0666);
    FaultSys sys;
    // The temporary is already complete when the rename fails, so its content has to be carried
    // over into the old file and its own name removed from the folder.
    sys.FailAt(Call::kRename, 1, err);
    FileTable files(sys);
    WriteConfig(files, folder / "YULCFG.DAT");
    EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), kConfigBytes) << err;
    EXPECT_EQ(PermissionBits(folder / "YULCFG.DAT"), 0666u);
    EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");
  }
  // A new file has nothing to write in place: the refusal stands.
  TempFolder folder;
  FaultSys sys;
  sys.FailAt(Call::kRename, 1, EPERM);
  FileTable files(sys);
  // With no old file the same EPERM comes out as an error, and the empty listing shows that
  // neither the target nor the temporary's name remains.
  EXPECT_EQ(ErrorOf([&] { WriteConfig(files, folder / "YULCFG.DAT"); }), kPathFileAccessError);
  EXPECT_EQ(folder.Listing(), "");
}

TEST(TextFileWrite, OldContentStaysUntilTheClose) {
  TempFolder folder;
  WriteBytes(folder / "YULCFG.DAT", "old\r\n");
  FileTable files;
  files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kWriting);
  files.WriteLine(1, std::string(2000, 'n'));  // sends blocks to the host
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), "old\r\n");
  files.CloseTextFile(1);
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), std::string(2000, 'n') + "\r\n");
}

TEST(TextFileWrite, OneHostWritePerBlock) {
  TempFolder folder;
  FaultSys sys;
  FileTable files(sys);
  files.OpenTextFile(folder / "out", 1, FileMode::kWriting);
  files.WriteLine(1, std::string(510, 'a'));  // 512 bytes with CR LF: the buffer is full
  EXPECT_TRUE(sys.writeSizes().empty());      // it goes out only when another byte comes
  // 584 + 2 = 586 bytes follow. The first of them pushes out the full block, the next 512 fill the
  // buffer again and leave when one more byte comes, and 74 wait for the close: 512 + 512 + 74 =
  // 1098.
  files.WriteLine(1, std::string(584, 'b'));
  EXPECT_EQ(sys.writeSizes(), std::vector<std::size_t>({512, 512}));
  files.CloseTextFile(1);
  EXPECT_EQ(sys.writeSizes(), std::vector<std::size_t>({512, 512, 74}));
  EXPECT_EQ(ReadBytes(folder / "out").size(), 1098u);

  FaultSys sys2;
  FileTable files2(sys2);
  WriteConfig(files2, folder / "YULCFG.DAT");
  // 8 + 2 and 28 + 2 bytes fit in one block, so both lines go out in a single write at the close.
  EXPECT_EQ(sys2.writeSizes(), std::vector<std::size_t>{40});
}

TEST(TextFileWrite, KeepsPermissionBitsAndOwner) {
  TempFolder folder;
  WriteBytes(folder / "YULCFG.DAT", "old\r\n");
  ::chmod((folder / "YULCFG.DAT").c_str(), 0640);
  // The rename puts a new file in the old one's place, so bits and owner have to be copied to it.
  // Giving a file away normally takes root, hence the owner is compared only if chown worked.
  const bool chowned = ::chown((folder / "YULCFG.DAT").c_str(), 1234, 5678) == 0;
  FileTable files;
  WriteConfig(files, folder / "YULCFG.DAT");
  EXPECT_EQ(PermissionBits(folder / "YULCFG.DAT"), 0640u);
  if (chowned) {
    struct stat st {};
    ::stat((folder / "YULCFG.DAT").c_str(), &st);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }

  // A new file gets the ordinary mode, as the umask leaves it.
  const mode_t mask = ::umask(022);
  // 0666 without the bits of 022 is 0644. The umask belongs to the whole process, so it is put
  // back as soon as the file is written.
  WriteConfig(files, folder / "new");
  ::umask(mask);
  EXPECT_EQ(PermissionBits(folder / "new"), 0644u);
}

TEST(TextFileWrite, RefusedAtTheOpen) {
  TempFolder folder;
  WriteBytes(folder / "read-only", "keep\r\n");
  ::chmod((folder / "read-only").c_str(), 0444);
  WriteBytes(folder / "owner-read-only", "keep\r\n");
  ::chmod((folder / "owner-read-only").c_str(), 0400);
  WriteBytes(folder / "file", "keep\r\n");
  ::mkdir((folder / "dir").c_str(), 0755);
  // The read-only cases make no exception for a run as root, whom the host lets write such files,
  // so the refusal cannot rest on the host's own check alone. The refusal is due at the open,
  // before the caller has written a line, and must leave no temporary in the folder.
  struct Case {
    std::string name;
    std::uint16_t error;
  } cases[] = {
      {folder / "read-only", kPathFileAccessError},
      {folder / "owner-read-only", kPathFileAccessError},
      {folder / "dir", kPathFileAccessError},
      {folder / "dir/", kPathFileAccessError},
      {folder / "missing/YULCFG.DAT", kPathNotFound},
      {folder / "file/YULCFG.DAT", kPathNotFound},
  };
  const std::string before = folder.Listing();
  for (const Case& c : cases) {
    FileTable files;
    EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(c.name, 1, FileMode::kWriting); }), c.error)
        << c.name;
    EXPECT_FALSE(files.isOpen(1));
  }
  EXPECT_EQ(ReadBytes(folder / "read-only"), "keep\r\n");
  EXPECT_EQ(ReadBytes(folder / "owner-read-only"), "keep\r\n");
  EXPECT_EQ(folder.Listing(), before);
}

TEST(TextFileWrite, ALinkNameReplacesTheTarget) {
  TempFolder folder;
  ::mkdir((folder / "real").c_str(), 0755);
  ::mkdir((folder / "links").c_str(), 0755);
  WriteBytes(folder / "real/YULCFG.DAT", "old\r\n");
  ::chmod((folder / "real/YULCFG.DAT").c_str(), 0600);
  ::symlink("../real/YULCFG.DAT", (folder / "links/hop").c_str());
  ::symlink("hop", (folder / "links/YULCFG.DAT").c_str());
  FileTable files;
  // The name leads through two links, YULCFG.DAT to hop to ../real/YULCFG.DAT, each relative to
  // the folder the link is in. Renaming over the name as given would turn the first link into a
  // plain file and leave the real one old.
  WriteConfig(files, folder / "links/YULCFG.DAT");
  struct stat st {};
  ASSERT_EQ(::lstat((folder / "links/YULCFG.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(folder / "real/YULCFG.DAT"), kConfigBytes);
  EXPECT_EQ(PermissionBits(folder / "real/YULCFG.DAT"), 0600u);
  EXPECT_EQ(folder.Listing(), "links real ");
  EXPECT_EQ(testing::TempFolder::ListingOf(folder / "real"), "YULCFG.DAT ");

  // A link to nothing is not written through, as cp refuses to: neither the
  // target nor a folder missing on its way is made.
  ::symlink("real/fresh", (folder / "dangling").c_str());
  ::symlink("nowhere/fresh", (folder / "dangling-folder").c_str());
  for (const char* name : {"dangling", "dangling-folder"}) {
    EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / name, 1, FileMode::kWriting); }),
              kPathFileAccessError)
        << name;
    EXPECT_FALSE(files.isOpen(1));
  }
  EXPECT_EQ(testing::TempFolder::ListingOf(folder / "real"), "YULCFG.DAT ");

  ::symlink("loop-b", (folder / "loop-a").c_str());
  ::symlink("loop-a", (folder / "loop-b").c_str());
  // Links that lead round in a circle reach no file, which is a path error, not the access error
  // of a link to nothing.
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(folder / "loop-a", 1, FileMode::kWriting); }),
            kPathNotFound);
}

TEST(TextFileWrite, PipesAndDevicesAreRefusedUntouched) {
  // None of them is opened: a pipe without a reader would hold the open.
  TempFolder folder;
  ::mkfifo((folder / "fifo").c_str(), 0644);
  ::symlink("fifo", (folder / "link").c_str());
  for (const std::string& name : {folder / "fifo", folder / "link", "/dev/full"s, "/dev/null"s}) {
    FileTable files;
    EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(name, 1, FileMode::kWriting); }),
              kPathFileAccessError)
        << name;
    EXPECT_FALSE(files.isOpen(1));
  }
  struct stat st {};
  ASSERT_EQ(::stat((folder / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(folder.Listing(), "fifo link ");
}

TEST(TextFileWrite, FullDiskKeepsTheOldFile) {
  TempFolder folder;
  const std::string disk = folder / "disk";
  ::mkdir(disk.c_str(), 0755);
  SmallMount mount(disk, "size=8k");
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not permitted here";
  const std::string config = disk + "/YULCFG.DAT";
  WriteBytes(config, kConfigBytes);

  // Larger than the disk: a block write in WriteLine meets the full disk.
  FileTable files;
  files.OpenTextFile(config, 1, FileMode::kWriting);
  int failures = 0;
  std::uint16_t error = 0;
  // 100 lines of 202 bytes make 20200, well past the 8k disk, so a WriteLine has to fail on the
  // way. The loop ends at the first failure because the number is then closed, and another
  // WriteLine would replace the code with a different one.
  for (int i = 0; i < 100 && failures == 0; ++i) {
    error = ErrorOf([&] { files.WriteLine(1, std::string(200, 'x')); });
    if (error != 0) ++failures;
  }
  EXPECT_EQ(error, kDiskFull);
  // A failing WriteLine gives the file up, where a failing ReadLine keeps it open: part of the
  // text is lost, so the new file can no longer replace the old one.
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_EQ(ErrorOf([&] { files.CloseAllFiles(); }), 0);  // reported once
  EXPECT_EQ(ReadBytes(config), kConfigBytes);
  EXPECT_EQ(TempFolder::ListingOf(disk), "YULCFG.DAT ");

  // A disk so full that even the last few bytes at the close find no room.
  WriteBytes(disk + "/filler", std::string(64 * 1024, 'f'));
  files.OpenTextFile(config, 1, FileMode::kWriting);
  // These 7 bytes with CR LF stay in the buffer, so the call succeeds and the full disk shows at
  // the close.
  files.WriteLine(1, "short");
  EXPECT_EQ(ErrorOf([&] { files.CloseTextFile(1); }), kDiskFull);
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_EQ(ReadBytes(config), kConfigBytes);
  EXPECT_EQ(TempFolder::ListingOf(disk), "YULCFG.DAT filler ");

  // Written in place, as in a folder that takes no temporary: the room is
  // reserved before a byte of the old content is touched.
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  FileTable inPlace(sys);
  inPlace.OpenTextFile(config, 1, FileMode::kWriting);
  // 20002 bytes cannot fit on this disk, yet the call is expected to succeed: text for a file
  // written in place is held back until the close, where the reservation fails.
  inPlace.WriteLine(1, std::string(20000, 'x'));  // more blocks than the old file holds
  EXPECT_EQ(ErrorOf([&] { inPlace.CloseTextFile(1); }), kDiskFull);
  EXPECT_EQ(ReadBytes(config), kConfigBytes);
  EXPECT_EQ(TempFolder::ListingOf(disk), "YULCFG.DAT filler ");
}

TEST(TextFileWrite, WriteProtectedMediumIsPermissionDenied) {
  TempFolder folder;
  const std::string disk = folder / "disk";
  ::mkdir(disk.c_str(), 0755);
  SmallMount mount(disk, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not permitted here";
  WriteBytes(disk + "/YULCFG.DAT", kConfigBytes);
  ASSERT_TRUE(mount.MakeReadOnly());
  FileTable files;
  // An old file and a new one are refused alike on a read-only medium, with kPermissionDenied and
  // not the kPathFileAccessError that a read-only file gives.
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(disk + "/YULCFG.DAT", 1, FileMode::kWriting); }),
            kPermissionDenied);
  EXPECT_EQ(ErrorOf([&] { files.OpenTextFile(disk + "/NEW.DAT", 1, FileMode::kWriting); }),
            kPermissionDenied);
  EXPECT_EQ(ReadBytes(disk + "/YULCFG.DAT"), kConfigBytes);
}

// A host refusal at one step of writing the configuration over an old one.
struct HostFailureCase {
  const char* what;
  Call call;
  int nth;
  int err;  // 0: a short write
  std::uint16_t error;
  bool atOpen;
  // For an open or a close: which open, or the close of which open's handle.
  std::optional<Opening> opening = std::nullopt;

  friend void PrintTo(const HostFailureCase& c, std::ostream* os) { *os << c.what; }
};

// The step decides the error as much as the errno does: EIO is kDeviceFault at a write or sync but
// kDeviceIoError at a close or rename, and ENOSPC is kDiskFull except at making the temporary,
// where it is kTooManyFiles. EXDEV, EBUSY, EROFS and EIO at the rename stand as errors; writing in
// place is the answer to EPERM and EACCES.
class WriteHostFailures : public ::testing::TestWithParam<HostFailureCase> {};

TEST_P(WriteHostFailures, OldFileStaysByteForByte) {
  const HostFailureCase& c = GetParam();
  TempFolder folder;
  const std::string config = folder / "YULCFG.DAT";
  WriteBytes(config, "old content\r\n");
  ::chmod(config.c_str(), 0640);
  FaultSys sys;
  // This has to be tested first: a short write has no errno, only a count below what was asked,
  // and its case would otherwise reach FailAt with 0. Opens and closes are picked by kind of
  // opening, because several handles are opened on the way and a bare count would depend on their
  // order.
  if (c.err == 0) {
    sys.ShortWriteAt(c.nth);
  } else if (c.opening && c.call == Call::kOpen) {
    sys.FailOpen(*c.opening, c.nth, c.err);
  } else if (c.opening && c.call == Call::kClose) {
    sys.FailCloseOf(*c.opening, c.nth, c.err);
  } else {
    sys.FailAt(c.call, c.nth, c.err);
  }
  FileTable files(sys);
  // One lambda holds the whole sequence, so a failure at any step skips the calls after it. The
  // check of atOpen is reached only when the open has returned, which is the wrong outcome for a
  // case marked with it.
  const std::uint16_t error = ErrorOf([&] {
    files.OpenTextFile(config, 1, FileMode::kWriting);
    EXPECT_FALSE(c.atOpen) << "the open should have failed";
    files.WriteLine(1, "C:\\Ansi\\");
    files.WriteLine(1, "C:\\Telegard\\Afiles\\Logon.ans");
    files.CloseTextFile(1);
  });
  EXPECT_EQ(error, c.error);
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_EQ(ErrorOf([&] { files.CloseAllFiles(); }), 0);
  EXPECT_EQ(ReadBytes(config), "old content\r\n");
  EXPECT_EQ(PermissionBits(config), 0640u);
  EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");
}

// The first open to write is the test that the old file may be written; the
// temporary is the unnamed file, and its handle's close is where delayed writes
// are reported. Everything else is the first call of its kind.
INSTANTIATE_TEST_SUITE_P(
    TextFile, WriteHostFailures,
    ::testing::Values(
        HostFailureCase{"busy", Call::kOpen, 1, ETXTBSY, kPermissionDenied, true, Opening::kWrite},
        HostFailureCase{"locked", Call::kOpen, 1, EAGAIN, kPermissionDenied, true, Opening::kWrite},
        HostFailureCase{"refused", Call::kOpen, 1, EACCES, kPathFileAccessError, true,
                        Opening::kWrite},
        HostFailureCase{"no handle", Call::kOpen, 1, EMFILE, kTooManyFiles, true, Opening::kWrite},
        HostFailureCase{"no memory", Call::kOpen, 1, ENOMEM, kOutOfMemory, true, Opening::kWrite},
        HostFailureCase{"no drive", Call::kOpen, 1, ENODEV, kDeviceUnavailable, true,
                        Opening::kWrite},
        HostFailureCase{"no disk", Call::kOpen, 1, ENOMEDIUM, kDiskNotReady, true, Opening::kWrite},
        HostFailureCase{"folder full", Call::kOpen, 1, ENOSPC, kTooManyFiles, true,
                        Opening::kUnnamed},
        HostFailureCase{"no handle for temporary", Call::kOpen, 1, ENFILE, kTooManyFiles, true,
                        Opening::kUnnamed},
        HostFailureCase{"bits refused", Call::kFchmod, 1, EPERM, kPathFileAccessError, true},
        HostFailureCase{"write short", Call::kWrite, 1, 0, kDiskFull, false},
        HostFailureCase{"write no room", Call::kWrite, 1, ENOSPC, kDiskFull, false},
        HostFailureCase{"write over quota", Call::kWrite, 1, EDQUOT, kDiskFull, false},
        HostFailureCase{"write too big", Call::kWrite, 1, EFBIG, kDiskFull, false},
        HostFailureCase{"write fault", Call::kWrite, 1, EIO, kDeviceFault, false},
        HostFailureCase{"write refused", Call::kWrite, 1, EINVAL, kPathFileAccessError, false},
        HostFailureCase{"sync fault", Call::kFsync, 1, EIO, kDeviceFault, false},
        HostFailureCase{"sync no room", Call::kFsync, 1, ENOSPC, kDiskFull, false},
        HostFailureCase{"close fault", Call::kClose, 1, EIO, kDeviceIoError, false,
                        Opening::kUnnamed},
        HostFailureCase{"close no room", Call::kClose, 1, ENOSPC, kDiskFull, false,
                        Opening::kUnnamed},
        HostFailureCase{"rename refused", Call::kRename, 1, EXDEV, kPathFileAccessError, false},
        HostFailureCase{"no name for the temporary", Call::kLinkat, 1, EMLINK, kPathFileAccessError,
                        false},
        HostFailureCase{"rename busy", Call::kRename, 1, EBUSY, kPermissionDenied, false},
        HostFailureCase{"rename protected", Call::kRename, 1, EROFS, kPermissionDenied, false},
        HostFailureCase{"rename fault", Call::kRename, 1, EIO, kDeviceIoError, false}),
    [](const ::testing::TestParamInfo<HostFailureCase>& info) {
      // Spaces alone are replaced, so a label may hold just letters, digits and spaces: "close no
      // room" becomes close_no_room.
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) name += *p == ' ' ? '_' : *p;
      return name;
    });

TEST(TextFileWrite, CloseAllFilesWritesWhatWaits) {
  TempFolder folder;
  WriteBytes(folder / "in", "x\r\n");
  FileTable files;
  files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kWriting);
  files.WriteLine(1, "C:\\Ansi\\");
  files.OpenTextFile(folder / "in", 2, FileMode::kReading);
  files.OpenTextFile(folder / "other", 200, FileMode::kWriting);
  // Files 1 and 200 are finished as CloseTextFile would finish them: the 10 waiting bytes go out,
  // and the file that got no line is created empty.
  files.CloseAllFiles();
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), "C:\\Ansi\\\r\n");
  EXPECT_EQ(ReadBytes(folder / "other"), "");
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_FALSE(files.isOpen(200));
}

TEST(TextFileWrite, CloseAllFilesGoesOnAfterAFailure) {
  TempFolder folder;
  FaultSys sys;
  sys.FailAt(Call::kWrite, 1, ENOSPC);
  FileTable files(sys);
  files.OpenTextFile(folder / "first", 1, FileMode::kWriting);
  files.WriteLine(1, "a");
  files.OpenTextFile(folder / "second", 2, FileMode::kWriting);
  files.WriteLine(2, "b");
  // The injected refusal meets the write of file 1. The call stops there and throws, leaving file
  // 2 open with its line still waiting, and a second call is needed to finish it. A caller who
  // gave up after the first error would lose that line. The name "first" never appears, as its
  // temporary is discarded.
  EXPECT_EQ(ErrorOf([&] { files.CloseAllFiles(); }), kDiskFull);
  EXPECT_FALSE(files.isOpen(1));
  EXPECT_TRUE(files.isOpen(2));
  EXPECT_EQ(ErrorOf([&] { files.CloseAllFiles(); }), 0);
  EXPECT_EQ(folder.Listing(), "second ");
  EXPECT_EQ(ReadBytes(folder / "second"), "b\r\n");
}

TEST(TextFileWrite, AnAbandonedTableKeepsTheOldFile) {
  TempFolder folder;
  WriteBytes(folder / "YULCFG.DAT", "old\r\n");
  {
    FileTable files;
    files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kWriting);
    // 3002 bytes with CR LF fill several blocks, so part of them has reached the host. Destroying
    // the table without a close discards them: an unnamed file vanishes with its last handle, and
    // no rename takes place.
    files.WriteLine(1, std::string(3000, 'n'));
  }
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), "old\r\n");
  EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");
}

TEST(TextFileWrite, FailuresNameTheCallersPlace) {
  TempFolder folder;
  FaultSys sys;
  sys.ShortWriteAt(1);
  FileTable files(sys);
  files.OpenTextFile(folder / "YULCFG.DAT", 1, FileMode::kWriting);
  // These 3 bytes with CR LF stay in the buffer, so the short write happens inside CloseTextFile
  // and has to carry the place given there, not the place of this call.
  files.WriteLine(1, "x");
  const auto here = std::source_location::current();
  try {
    files.CloseTextFile(1, here);
    FAIL() << "the short write was not reported";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code(), kDiskFull);
    EXPECT_EQ(failure.place(), PlaceOf(here));
  }
}

}  // namespace
}  // namespace yg
