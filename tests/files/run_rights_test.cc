/*
 * Checks whose rights TakeBoardUsersRights leaves a run with, which depends on the effective user
 * and on the owner, mode and ACL of the current directory. RootRunIn needs real root to make a
 * folder of a given owner, steps into it, and goes back in TearDown. The changes of groups, group
 * and user reach only FaultSys, so the process stays root and can go on to the next case.
 * ComspecLeftAside is expected to be true only where the folder's owner's rights were taken.
 */
#include "files/run_rights.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "support/fault_sys.h"
#include "support/outside_tools.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::RunTool;
using testing::TempFolder;
using Taken = RunRights::Taken;

// A run of root started in a folder of the given owner and mode. The FaultSys
// only records the calls that give the rights up: the test keeps root's.
class RootRunIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start as root";
    old_ = std::filesystem::current_path();
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped the test, and old_ is then still empty, with nothing
    // to go back to.
    if (!old_.empty()) std::filesystem::current_path(old_);
  }
  // May be called again in a loop: mkdir then fails on the folder already there, and chown and
  // chmod give it the new owner and mode. The umask cuts the mode given to mkdir but not that
  // given to chmod, so 0777 and 01777 arrive whole.
  void EnterBoard(uid_t owner, gid_t group, mode_t mode) {
    const std::string board = folder / "board";
    ::mkdir(board.c_str(), 0755);
    ASSERT_EQ(::chown(board.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(board.c_str(), mode), 0);
    std::filesystem::current_path(board);
  }
  TempFolder folder;

 private:
  std::filesystem::path old_;
};

TEST_F(RootRunIn, AnotherUsersFolderGivesTheRunThatUsersRights) {
  const passwd* nobody = ::getpwuid(65534);
  if (nobody == nullptr) GTEST_SKIP() << "no account 65534";
  // All may write here, yet the run is not refused as it is in root's own 0777 folder, for it goes
  // on without root's rights.
  EnterBoard(65534, 65534, 0777);
  FaultSys sys;
  const RunRights rights = TakeBoardUsersRights(sys);
  EXPECT_EQ(rights.taken, Taken::kBoardUsers) << rights.refusal;
  // COMSPEC goes aside from here on (command/command.h).
  EXPECT_TRUE(rights.ComspecLeftAside());
  EXPECT_FALSE(rights.Refused());
  // The groups first, then the group, then the user, each for good.
  EXPECT_EQ(sys.gids(), (std::vector<gid_t>{nobody->pw_gid, nobody->pw_gid, nobody->pw_gid}));
  // Real, effective and saved user are all changed. A saved user of 0 would let the run become
  // root again.
  EXPECT_EQ(sys.uids(), (std::vector<uid_t>{65534, 65534, 65534}));
  // An empty list would pass the loop below without one check.
  EXPECT_FALSE(sys.groups().empty());
  for (gid_t group : sys.groups()) EXPECT_NE(group, 0u) << "root's group kept";
}

TEST_F(RootRunIn, RootsOwnFolderKeepsRootsRights) {
  // In 0775 the group that may write is root's own, 0. In 01777 the sticky bit keeps others from
  // renaming or removing root's files; plain 0777 is refused in the next test.
  for (mode_t mode : {0755, 0775, 01777}) {
    EnterBoard(0, 0, mode);
    FaultSys sys;
    const RunRights rights = TakeBoardUsersRights(sys);
    EXPECT_EQ(rights.taken, Taken::kRootsOwn) << std::oct << mode << rights.refusal;
    EXPECT_FALSE(rights.ComspecLeftAside()) << std::oct << mode;
    // The rights are kept by never asking for a change, not by a change that failed.
    EXPECT_EQ(sys.count(Call::kSetResUid), 0);
    EXPECT_EQ(sys.count(Call::kSetGroups), 0);
  }
}

TEST_F(RootRunIn, RefusesWhatItCannotTellOrTake) {
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    Call failing;  // kFork: nothing fails
    const char* text;
  } cases[] = {
      {"a folder of root's that a group may write", 0, 1234, 0775, Call::kFork,
       "yulegram: the current directory can be changed by another user: run yulegram as the "
       "board's user"},
      {"a folder of root's that all may write", 0, 0, 0777, Call::kFork,
       "yulegram: the current directory can be changed by another user: run yulegram as the "
       "board's user"},
      {"an owner without an account", 54321, 54321, 0755, Call::kFork,
       "yulegram: the current directory's owner, user 54321, has no account: run yulegram as the "
       "board's user"},
      {"the user's rights refused", 65534, 65534, 0755, Call::kSetResUid,
       "yulegram: cannot take the rights of nobody, the current directory's owner (Operation not "
       "permitted): run yulegram as the board's user"},
      {"the groups refused", 65534, 65534, 0755, Call::kSetGroups,
       "yulegram: cannot take the rights of nobody, the current directory's owner (Operation not "
       "permitted): run yulegram as the board's user"},
  };
  for (const Case& c : cases) {
    // These two lines pass over the cases that this host cannot show: 54321 must have no account,
    // and 65534 must have one.
    if (c.owner == 54321 && ::getpwuid(54321) != nullptr) continue;
    if (c.owner == 65534 && ::getpwuid(65534) == nullptr) continue;
    EnterBoard(c.owner, c.group, c.mode);
    FaultSys sys;
    // EPERM is where the "Operation not permitted" in the expected text comes from.
    if (c.failing != Call::kFork) sys.FailAt(c.failing, 1, EPERM);
    const RunRights rights = TakeBoardUsersRights(sys);
    EXPECT_EQ(rights.taken, Taken::kRefused) << c.what;
    EXPECT_EQ(rights.refusal, c.text) << c.what;
    EXPECT_FALSE(rights.ComspecLeftAside()) << c.what;
  }
}

// The mode bits say root's alone; the ACL, or the default ACL that root's new
// files in it would take, lets another user write.
TEST_F(RootRunIn, AnAclThatLetsAnotherUserWriteRefusesTheRun) {
  if (RunTool({"sh", "-c", "command -v setfacl >/dev/null"}) != 0) {
    GTEST_SKIP() << "needs setfacl (package acl)";
  }
  // A null text marks an ACL that must be accepted: rx lets the other user read but not write.
  struct Case {
    std::vector<std::string> acl;
    const char* text;
  } cases[] = {
      {{"-m", "u:65534:rwx"},
       "yulegram: the current directory can be changed by another user through its ACL: run "
       "yulegram as the board's user"},
      {{"-d", "-m", "u:65534:rwx"},
       "yulegram: the current directory can be changed by another user through its ACL: run "
       "yulegram as the board's user"},
      {{"-m", "u:65534:rx"}, nullptr},
  };
  for (const Case& c : cases) {
    EnterBoard(0, 0, 0755);
    std::vector<std::string> command{"setfacl"};
    command.insert(command.end(), c.acl.begin(), c.acl.end());
    // EnterBoard has made the board the current directory, so "." is the folder under test.
    command.push_back(".");
    // With u:65534:rwx the ACL's mask shows as the group bits, so 0755 reads as 0775 with group 0.
    // That mode is accepted when there is no ACL, so the mode alone cannot settle the case.
    ASSERT_EQ(RunTool(command), 0);
    FaultSys sys;
    const RunRights rights = TakeBoardUsersRights(sys);
    EXPECT_EQ(rights.taken, c.text == nullptr ? Taken::kRootsOwn : Taken::kRefused) << c.acl.back();
    EXPECT_EQ(rights.refusal, c.text == nullptr ? "" : c.text) << c.acl.back();
    // The folder is left and removed after each case, because the chmod in EnterBoard would not
    // take away the entries of an ACL, and the next case would inherit them.
    std::filesystem::current_path(folder.path());
    std::filesystem::remove_all(folder / "board");
  }
}

// A host that reports the change of user done while the effective user it
// then reads back is another one: root still, or a third user.
class UserReadBackAs : public FaultSys {
 public:
  explicit UserReadBackAs(uid_t readBack) : readBack_(readBack) {}
  int SetResUid(uid_t real, uid_t effective, uid_t saved) override {
    changed_ = FaultSys::SetResUid(real, effective, saved) == 0;
    return changed_ ? 0 : -1;
  }
  // Until a change has succeeded the base answers, so the run still starts out as root; from then
  // on it reads readBack_.
  uid_t EffectiveUser() override { return changed_ ? readBack_ : FaultSys::EffectiveUser(); }

 private:
  uid_t readBack_;
  bool changed_ = false;
};

TEST_F(RootRunIn, AChangeOfUserThatDidNotTakeEffectStopsTheRun) {
  if (::getpwuid(65534) == nullptr) GTEST_SKIP() << "no account 65534";
  // The third user, 1234, shows that "no longer root" is not enough: the user read back must be
  // the one asked for.
  for (uid_t readBack : {0u, 1234u}) {
    EnterBoard(65534, 65534, 0755);
    UserReadBackAs sys(readBack);
    const RunRights rights = TakeBoardUsersRights(sys);
    EXPECT_EQ(rights.taken, Taken::kRefused) << readBack;
    // No reason stands in brackets here, unlike in the refusals above, as no call failed and there
    // is no error to report.
    EXPECT_EQ(rights.refusal,
              "yulegram: cannot take the rights of nobody, the current directory's owner: run "
              "yulegram as the board's user")
        << readBack;
    EXPECT_EQ(sys.uids(), (std::vector<uid_t>{65534, 65534, 65534})) << "the change was asked for";
    EXPECT_FALSE(rights.ComspecLeftAside()) << readBack;
  }
}

// A signal that cuts the look at the current directory short changes nothing.
TEST_F(RootRunIn, AnInterruptedLookIsMadeAgain) {
  if (::getpwuid(65534) == nullptr) GTEST_SKIP() << "no account 65534";
  EnterBoard(65534, 65534, 0755);
  FaultSys sys;
  // Only the first open is cut short, so a second look succeeds. Treating EINTR as a failure would
  // refuse a good folder.
  sys.FailAt(Call::kOpen, 1, EINTR);
  const RunRights rights = TakeBoardUsersRights(sys);
  EXPECT_EQ(rights.taken, Taken::kBoardUsers) << rights.refusal;
  EXPECT_TRUE(rights.ComspecLeftAside());
}

TEST(RunRights, AnotherUsersRunIsLeftAlone) {
  FaultSys sys;
  // The user comes from FaultSys and not from the process, so this test needs neither root nor the
  // fixture.
  sys.RunAs(1000);
  const RunRights rights = TakeBoardUsersRights(sys);
  EXPECT_EQ(rights.taken, Taken::kNotRoot);
  EXPECT_FALSE(rights.Refused());
  EXPECT_FALSE(rights.ComspecLeftAside());
  // The folder is not even opened: for a run that is not root's, its owner and mode do not matter.
  EXPECT_EQ(sys.count(Call::kOpen), 0);
  EXPECT_EQ(sys.count(Call::kSetResUid), 0);
}

}  // namespace
}  // namespace yg
