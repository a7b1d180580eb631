#include "files/temporary_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/output_file.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::OldScreen;
using testing::Opening;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteWholeFile;

TEST(TemporaryNames, ALiveTemporaryIsNoLeftover) {
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
  OutputFile out(sys);
  ASSERT_FALSE(out.Open(logon));
  ASSERT_FALSE(out.Write("new", 3));
  const std::string live = folder.Listing();
  // Another run's sweep meanwhile takes nothing.
  RemoveLeftoverTemporaries(RealSys(), logon);
  EXPECT_EQ(folder.Listing(), live);
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(folder.Listing(), "logon.ans ");
  // Once its writer is gone, a temporary is a leftover.
  WriteBytes(folder / ".logon.ans.Left00", "left");
  RemoveLeftoverTemporaries(RealSys(), logon);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

TEST(TemporaryNames, ATemporaryASweepHoldsIsLeftToIt) {
  // A sweep that took the new name for a leftover holds its lock before the
  // writer can: the writer takes another name, and the sweep removes the first.
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
  sys.FailAt(Call::kFlock, 1, EWOULDBLOCK);
  OutputFile out(sys);
  EXPECT_FALSE(WriteWholeFile(out, logon, "new"));
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(sys.count(Opening::kCreate), 2);
  const std::string listing = folder.Listing();
  EXPECT_EQ(listing.rfind(".logon.ans.", 0), 0u) << listing;
  RemoveLeftoverTemporaries(RealSys(), logon);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

}  // namespace
}  // namespace yg
