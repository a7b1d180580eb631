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
    WriteBytes(logon, OldScreen());
    ASSERT_EQ(::chown(logon.c_str(), 2000, 3000), 0);
    ::chmod(logon.c_str(), 0660);
    struct stat before {};
    ::stat(logon.c_str(), &before);
    FaultSys sys;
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

TEST(OutputFile, NotARegularFile) {
  TempFolder folder;
  ::mkfifo((folder / "fifo").c_str(), 0644);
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
