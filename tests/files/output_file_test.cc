/*
 * Runs OutputFile against a temporary folder and checks what is left on disk after a replacement,
 * a new file or a refusal. The order of calls is Open, Write, Commit, made directly or through
 * WriteWholeFile, and FaultSys makes a chosen host call fail on the way. The inode number tells
 * the two ways of writing apart: it changes when a finished temporary is renamed over the file and
 * stays when the file is written in place. The folder's listing, with a space after each name,
 * shows whether a temporary was left.
 */
#include "files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::OldScreen;
using testing::Opening;
using testing::PermissionBits;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteWholeFile;

TEST(OutputFile, TheGroupIsKeptWhereTheOwnerCannotBe) {
  // Fchowns: 1 gives owner and group, 2 the group alone.
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  struct Case {
    const char* what;
    int refusedChowns;
    bool inPlace;
  } cases[] = {
      {"owner and group", 0, false}, {"the group alone", 1, false}, {"neither: in place", 2, true}};
  for (const Case& c : cases) {
    // One folder serves all three cases, so each starts by putting the old content, owner and mode
    // back.
    WriteBytes(logon, OldScreen());
    ASSERT_EQ(::chown(logon.c_str(), 2000, 3000), 0);
    ::chmod(logon.c_str(), 0660);
    struct stat before {};
    ::stat(logon.c_str(), &before);
    FaultSys sys;
    // With refusedChowns 1 only the first fchown fails, and the second keeps group 3000 on the
    // replacement. With 2 both fail, and the old file is written in place, since a replacement
    // would lose its group.
    for (int nth = 1; nth <= c.refusedChowns; ++nth) sys.FailAt(Call::kFchown, nth, EPERM);
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    ASSERT_FALSE(out.Open(logon)) << c.what;
    EXPECT_EQ(out.writesInPlace(), c.inPlace) << c.what;
    ASSERT_FALSE(out.Write("new", 3));
    ASSERT_FALSE(out.Commit()) << c.what;
    EXPECT_EQ(ReadBytes(logon), "new") << c.what;
    struct stat after {};
    ::stat(logon.c_str(), &after);
    EXPECT_EQ(after.st_gid, 3000u) << c.what;
    EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace) << c.what;
    EXPECT_EQ(PermissionBits(logon), 0660u) << c.what;
    EXPECT_EQ(folder.Listing(), "logon.ans ") << c.what;
  }
}

TEST(OutputFile, AFileWritableByAnyoneIsNoReadOnlyFile) {
  // Only a file without any write bit counts as read-only; the group's or the
  // others' bit alone is enough for the owner (here root) to replace it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to open a file its owner may not write";
  // The write bits are 0222: 0460 keeps 0020 of them and 0406 keeps 0002, so both files are
  // replaced, while 0444 keeps none and is refused, although root's rights would let it write.
  for (mode_t bits : {0460, 0406, 0444}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    ::chmod((folder / "logon.ans").c_str(), bits);
    OutputFile out(RealSys());
    const std::optional<HostFault> fault = WriteWholeFile(out, folder / "logon.ans", "new");
    if (bits == 0444) {
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->err, EACCES);
      EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen());
    } else {
      EXPECT_FALSE(fault) << std::oct << bits;
      EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new") << std::oct << bits;
      EXPECT_EQ(PermissionBits(folder / "logon.ans"), bits);
    }
  }
}

// The rename refused (a sticky folder, another user's file): the file is
// written where it stands, and its temporary is gone once the commit returns.
TEST(OutputFile, ACommitThatFellBackToWritingInPlaceLeavesNoTemporary) {
  // Failing the first unnamed open with EOPNOTSUPP, as a file system without such files does,
  // sends OutputFile to a temporary that has a name from the start. Both kinds have to be gone
  // after the refused rename.
  for (bool unnamed : {true, false}) {
    for (int err : {EACCES, EPERM}) {
      TempFolder folder;
      const std::string logon = folder / "logon.ans";
      WriteBytes(logon, OldScreen());
      struct stat before {};
      ::stat(logon.c_str(), &before);
      FaultSys sys;
      if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
      sys.FailAt(Call::kRename, 1, err);
      OutputFile out(sys);
      ASSERT_FALSE(out.Open(logon));
      ASSERT_FALSE(out.Write("new", 3));
      EXPECT_FALSE(out.Commit()) << unnamed << " " << err;
      EXPECT_EQ(folder.Listing(), "logon.ans ") << unnamed << " " << err;
      EXPECT_EQ(ReadBytes(logon), "new");
      struct stat after {};
      ::stat(logon.c_str(), &after);
      EXPECT_EQ(after.st_ino, before.st_ino) << "written where it stands";
    }
  }
}

// A rename that fails for another reason than the folder's refusal ends the
// write: the file is as it was, or still missing, and no temporary is left
// once the commit returns, named from the start or only for the rename.
TEST(OutputFile, ARenameThatFailsOtherwiseLeavesNoTemporary) {
  // Twelve runs: file there or not, two kinds of temporary, three errors. Here Commit does not
  // fall back to writing in place but hands back the errno of the rename.
  for (bool existed : {true, false}) {
    for (bool unnamed : {true, false}) {
      for (int err : {EIO, EXDEV, ENOSPC}) {
        const std::string what = std::string(existed ? "a replacement" : "a new file") +
                                 (unnamed ? ", unnamed" : ", named") + ", errno " +
                                 std::to_string(err);
        TempFolder folder;
        const std::string logon = folder / "logon.ans";
        if (existed) WriteBytes(logon, OldScreen());
        FaultSys sys;
        if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
        sys.FailAt(Call::kRename, 1, err);
        OutputFile out(sys);
        ASSERT_FALSE(out.Open(logon)) << what;
        ASSERT_FALSE(out.Write("new", 3)) << what;
        const std::optional<HostFault> fault = out.Commit();
        ASSERT_TRUE(fault) << what;
        EXPECT_EQ(fault->err, err) << what;
        // For a new file the listing must be empty: neither the temporary nor a half-made
        // logon.ans may stay.
        EXPECT_EQ(folder.Listing(), existed ? "logon.ans " : "") << what;
        if (existed) {
          EXPECT_EQ(ReadBytes(logon), OldScreen()) << what;
        }
      }
    }
  }
}

TEST(OutputFile, AReplacedFileKeepsItsWholeMode) {
  // Set-user-id, set-group-id, sticky, both set-id bits, and a plain mode. The set-id bits are
  // easily lost, since a chown after the mode is set can clear them.
  for (mode_t bits : {04755, 02775, 01644, 06711, 0600}) {
    for (bool unnamed : {true, false}) {
      TempFolder folder;
      const std::string file = folder / "logon.ans";
      WriteBytes(file, OldScreen());
      ASSERT_EQ(::chmod(file.c_str(), bits), 0);
      struct stat before {};
      ::stat(file.c_str(), &before);
      FaultSys sys;
      if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
      OutputFile out(sys);
      EXPECT_FALSE(WriteWholeFile(out, file, "new")) << std::oct << bits;
      struct stat after {};
      ::stat(file.c_str(), &after);
      EXPECT_NE(after.st_ino, before.st_ino) << "replaced by rename";
      EXPECT_EQ(after.st_mode & 07777, bits) << std::oct << bits << " unnamed " << unnamed;
      EXPECT_EQ(ReadBytes(file), "new");
    }
  }
}

TEST(OutputFile, ANameOfUpTo255BytesCanBeReplaced) {
  // 255 bytes is the longest name common Linux file systems take, so a temporary cannot just add
  // to the old name: with the 2 bytes before and 16 after that the leftover in the next test has,
  // 255 would grow to 273 and be refused.
  for (std::size_t length = 249; length <= 255; ++length) {
    for (bool unnamed : {true, false}) {
      TempFolder folder;
      const std::string file = folder / std::string(length, 'n');
      WriteBytes(file, OldScreen());
      FaultSys sys;
      if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
      OutputFile out(sys);
      EXPECT_FALSE(WriteWholeFile(out, file, "new")) << length << " unnamed " << unnamed;
      EXPECT_EQ(ReadBytes(file), "new") << length;
      EXPECT_EQ(folder.Listing(), std::string(length, 'n') + " ") << length;
    }
  }
}

// What Check says of a name is what Open would meet, and the folder keeps
// its entries and their times: a leftover of a killed run too.
TEST(OutputFile, ACheckSaysWhatAnOpenWouldMeetAndChangesNothing) {
  struct Case {
    const char* what;
    const char* name;
    // EACCES is the folder's own refusal and is passed on; EOPNOTSUPP says only that there are no
    // unnamed files, so the name still counts as writable.
    int unnamedRefused;  // errno for the folder's unnamed file, or 0
    int expected;        // 0: it could be written
  } cases[] = {
      {"a file that may be written", "board/logon.ans", 0, 0},
      {"a new file in a folder that takes one", "board/new.ans", 0, 0},
      {"a new file where the folder refuses it", "board/new.ans", EACCES, EACCES},
      {"a new file where there are no unnamed files", "board/new.ans", EOPNOTSUPP, 0},
      {"a folder", "board/ansi", 0, EISDIR},
      {"a pipe", "board/fifo", 0, kNotRegularFile},
      {"a file without any write bit", "board/locked.ans", 0, EACCES},
      {"a missing folder", "board/gone/new.ans", 0, ENOENT},
  };
  TempFolder folder;
  ::mkdir((folder / "board").c_str(), 0755);
  ::mkdir((folder / "board/ansi").c_str(), 0755);
  ::mkfifo((folder / "board/fifo").c_str(), 0644);
  WriteBytes(folder / "board/logon.ans", OldScreen());
  WriteBytes(folder / "board/locked.ans", OldScreen());
  ::chmod((folder / "board/locked.ans").c_str(), 0444);
  WriteBytes(folder / "board/.#logon.ans0123456789abcdef", "left");
  const std::string listing = TempFolder::ListingOf(folder / "board");
  // Making and removing a temporary would leave the listing as it was but move the folder's
  // modification time, so both are recorded here and compared after each Check.
  struct stat before {};
  ::stat((folder / "board").c_str(), &before);
  for (const Case& c : cases) {
    FaultSys sys;
    if (c.unnamedRefused != 0) sys.FailOpen(Opening::kUnnamed, 1, c.unnamedRefused);
    std::string reached;
    OutputFile checked(sys);
    const auto fault = checked.Check(folder / c.name, &reached);
    EXPECT_EQ(fault ? fault->err : 0, c.expected) << c.what;
    // The folder is reported, with its slash, even when the name in it is refused, as for EISDIR;
    // it stays empty only where the folder itself is missing.
    EXPECT_EQ(reached, c.expected == ENOENT ? "" : folder / "board/") << c.what;
    EXPECT_EQ(TempFolder::ListingOf(folder / "board"), listing) << c.what;
    struct stat after {};
    ::stat((folder / "board").c_str(), &after);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.what;
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.what;
  }
  // The opens wait until all checks are done, as an Open may touch the folder and upset the times
  // compared above. Each gets the same injected fault as its Check and must meet the same errno.
  for (const Case& c : cases) {
    FaultSys same;
    if (c.unnamedRefused != 0) same.FailOpen(Opening::kUnnamed, 1, c.unnamedRefused);
    OutputFile opened(same);
    const auto opening = opened.Open(folder / c.name);
    EXPECT_EQ(opening ? opening->err : 0, c.expected) << c.what << ", opened";
  }
}

TEST(OutputFile, NotARegularFile) {
  TempFolder folder;
  ::mkfifo((folder / "fifo").c_str(), 0644);
  // No one reads from the pipe, so a plain blocking open to write would wait forever; Open has to
  // answer without that wait.
  for (const std::string& name : {folder / "fifo", std::string("/dev/null")}) {
    OutputFile out(RealSys());
    const auto fault = out.Open(name);
    ASSERT_TRUE(fault) << name;
    EXPECT_EQ(fault->err, kNotRegularFile);
    EXPECT_EQ(HostErrorText(fault->err), "Not a regular file");
  }
  EXPECT_EQ(folder.Listing(), "fifo ");
}

}  // namespace
}  // namespace yg
