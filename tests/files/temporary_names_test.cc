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
using testing::SweepLeftoversOf;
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
  SweepLeftoversOf(logon);
  EXPECT_EQ(folder.Listing(), live);
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(folder.Listing(), "logon.ans ");
  // Once its writer is gone, a temporary is a leftover.
  WriteBytes(folder / ".#logon.ans0123456789abcdef", "left");
  SweepLeftoversOf(logon);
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
  EXPECT_EQ(listing.rfind(".#logon.ans", 0), 0u) << listing;
  SweepLeftoversOf(logon);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

TEST(TemporaryNames, OnlyTheWritersOwnFormIsSwept) {
  // The writers' form: ".#", the name, 16 lowercase hexadecimal digits.
  // Files of the old form (a dot, the name, a dot, six letters or digits)
  // are taken for an operator's own copies, as these are.
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  const char* leftovers[] = {".#logon.ans0123456789abcdef", ".#logon.ansffffffffffffffff"};
  const char* kept[] = {
      ".logon.ans.backup",
      ".logon.ans.before",
      ".logon.ans.Xh3k9Q",
      ".#logon.ans0123456789abcde",
      ".#logon.ans0123456789abcdef0",
      ".#logon.ans0123456789ABCDEF",
      ".#logon.ans0123456789abcdeg",
      "#logon.ans0123456789abcdef",
      ".#other.ans0123456789abcdef",
      ".#logon.ans.0123456789abcdef",
  };
  for (const char* name : leftovers) WriteBytes(folder / name, "left");
  for (const char* name : kept) WriteBytes(folder / name, "mine");
  SweepLeftoversOf(logon);
  for (const char* name : leftovers) EXPECT_FALSE(folder.Exists(name)) << name;
  for (const char* name : kept) EXPECT_EQ(ReadBytes(folder / name), "mine") << name;
}

TEST(TemporaryNames, ALongNameIsCutToLeaveRoomForTheDigits) {
  // 255 bytes in all at most, and never half a UTF-8 character.
  const std::string ascii(255, 'a');
  EXPECT_EQ(TemporaryStem(ascii), ".#" + std::string(237, 'a'));
  std::string wide(236, 'a');
  wide += "\xc3\xbf" + std::string(17, 'b');  // y with diaeresis across the cut
  EXPECT_EQ(TemporaryStem(wide), ".#" + std::string(236, 'a'));
  // Bytes that are no UTF-8 cost no more than a character would.
  const std::string stray(255, '\x80');
  EXPECT_EQ(TemporaryStem(stray), ".#" + std::string(234, '\x80'));
  TemporaryNames names;
  for (const std::string& base : {ascii, wide, std::string("logon.ans")}) {
    const std::string name = names.Next(base);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.rfind(TemporaryStem(base), 0), 0u);
    EXPECT_NE(name, names.Next(base)) << "each name is drawn afresh";
  }
}

}  // namespace
}  // namespace yg
