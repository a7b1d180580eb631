/*
 * Follows scratch boards through their life in real temporary folders: Make creates and locks one,
 * Put fills it, its destructor removes it, and RemoveDeadScratchBoards clears away those that
 * nobody holds locked. The lock is thus what tells a live board from a dead one, and many of the
 * tests turn on when it is taken. Races are staged by classes derived from FaultSys, which do the
 * other party's work inside one overridden system call, so the steps interleave the same way on
 * each run. Make and Put return something that tests false on success, hence the ASSERT_FALSE
 * around them.
 */
#include "kit/preview_scratch_board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/scratch_file.h"
#include "support/fault_sys.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::Opening;
using testing::TempFolder;
using testing::WriteBytes;

// The dot is followed by exactly sixteen lowercase hex digits, the form the sweep looks for.
constexpr std::string_view kDead = "yulegram-preview.0123456789abcdef";

// What a killed preview leaves: a board with its files, its greetings' folder
// and a temporary of the writer's.
void PlantDeadBoard(const TempFolder& base, std::string_view name) {
  const std::string board = base / name;
  // Creates the board and its ansi folder in one call, ahead of the writes into them. No lock is
  // taken on the board, and that is what makes it a dead one.
  std::filesystem::create_directories(board + "/ansi");
  WriteBytes(board + "/YULCFG.DAT", "ansi/\r\nlogon.ans\r\n");
  WriteBytes(board + "/ansi/greet3.ans", "greeting");
  WriteBytes(board + "/logon.ans", "greeting");
  WriteBytes(board + "/.#logon.ans0123456789abcdef", "half");
}

bool LockedByAnother(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // An flock belongs to the open file description, not to the process, so this second open of the
  // folder conflicts with a lock the test itself holds through a ScratchBoard. Other errors do not
  // count as held. If the lock is won here, closing the descriptor gives it up again.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

TEST(ScratchBoard, ALiveBoardIsLockedAndNoSweepTakesIt) {
  TempFolder base;
  {
    ScratchBoard board(RealSys());
    ASSERT_FALSE(board.Make(base.path()));
    ASSERT_FALSE(board.Put("ansi/greet3.ans", "greeting"));
    EXPECT_TRUE(LockedByAnother(board.path()));
    const std::string live = base.Listing();
    RemoveDeadScratchBoards(RealSys(), base.path());
    EXPECT_EQ(base.Listing(), live);
    // Each name in a listing is followed by a space, so this is a folder with one entry, and an
    // empty folder lists as an empty string.
    EXPECT_EQ(TempFolder::ListingOf(board.path() + "/ansi"), "greet3.ans ");
  }
  EXPECT_EQ(base.Listing(), "") << "the board goes with its object";
}

// The greeting it holds may be a private one: whatever the umask, only its
// runner may look in.
TEST(ScratchBoard, ItIsOpenToItsRunnerAlone) {
  TempFolder base;
  // With a umask of 0 the mode asked for at creation is not narrowed, so a board that relied on
  // the umask would show up here. The mask is process-wide and is put back before the ASSERT,
  // which would otherwise leave the test with it still changed.
  const mode_t mask = ::umask(0);
  ScratchBoard board(RealSys());
  const auto made = board.Make(base.path());
  ::umask(mask);
  ASSERT_FALSE(made);
  struct stat st {};
  ASSERT_EQ(::stat(board.path().c_str(), &st), 0);
  // The mask 07777 takes in the set-id and sticky bits too, so none of those may be set either.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(ScratchBoard, ADeadBoardIsSweptWhole) {
  TempFolder base;
  PlantDeadBoard(base, kDead);
  RemoveDeadScratchBoards(RealSys(), base.path());
  // A folder can be removed only when it is empty, so this also proves that the writer's
  // temporary, with its leading dot, was taken.
  EXPECT_EQ(base.Listing(), "");
}

TEST(ScratchBoard, OnlyTheFormOfItsNamesIsSwept) {
  // Each name misses the form in one way: capital digits, fifteen digits, seventeen digits, two
  // groups, a dash for the dot, and something in front of the prefix.
  const std::vector<std::string_view> others = {
      "yulegram-preview.0123456789ABCDEF",  "yulegram-preview.123456789abcdef",
      "yulegram-preview.0123456789abcdef0", "yulegram-preview.1234.0a1b2c3d",
      "yulegram-preview-0123456789abcdef",  "my-yulegram-preview.0123456789abcdef",
  };
  TempFolder base;
  for (std::string_view name : others) PlantDeadBoard(base, name);
  const std::string listing = base.Listing();
  RemoveDeadScratchBoards(RealSys(), base.path());
  EXPECT_EQ(base.Listing(), listing);
  for (std::string_view name : others)
    EXPECT_TRUE(base.Exists(std::string(name) + "/ansi/greet3.ans"));
}

TEST(ScratchBoard, AnotherUsersBoardIsLeftAlone) {
  TempFolder base;
  PlantDeadBoard(base, kDead);
  FaultSys sys;
  // The planted board belongs to the test's own user. A sweep that runs under the next user id
  // sees it as another's, with no need to change a file's owner, which takes privileges.
  sys.RunAs(::geteuid() + 1);
  RemoveDeadScratchBoards(sys, base.path());
  EXPECT_TRUE(base.Exists(std::string(kDead) + "/ansi/greet3.ans"));
}

TEST(ScratchBoard, ALinkIsNoBoardAndIsNotFollowed) {
  TempFolder base;
  PlantDeadBoard(base, "elsewhere");
  // The link has a board's name and its target has not, so the target could lose its files only by
  // the link being followed.
  std::filesystem::create_directory_symlink(base / "elsewhere", base / kDead);
  RemoveDeadScratchBoards(RealSys(), base.path());
  EXPECT_TRUE(base.Exists(std::string(kDead)));
  EXPECT_TRUE(base.Exists("elsewhere/ansi/greet3.ans"));
  EXPECT_TRUE(base.Exists("elsewhere/YULCFG.DAT"));
}

TEST(ScratchBoard, TheSweepGoesNoDeeperThanABoardsGreetings) {
  TempFolder base;
  PlantDeadBoard(base, kDead);
  std::filesystem::create_directories(base / std::string(kDead) + "/ansi/deeper");
  WriteBytes(base / std::string(kDead) + "/ansi/deeper/file", "kept");
  RemoveDeadScratchBoards(RealSys(), base.path());
  // The files beside ansi are gone, but deeper keeps ansi from being empty, and ansi in turn keeps
  // the board.
  EXPECT_EQ(TempFolder::ListingOf(base / kDead), "ansi ");
  EXPECT_EQ(TempFolder::ListingOf(base / std::string(kDead) + "/ansi"), "deeper ");
  EXPECT_TRUE(base.Exists(std::string(kDead) + "/ansi/deeper/file"));
}

TEST(ScratchBoard, WithoutLocksNoBoardCanBeToldDeadAndNoneIsSwept) {
  TempFolder base;
  PlantDeadBoard(base, kDead);
  FaultSys sys;
  // ENOLCK says that locking does not work here, not that someone else holds the lock. Make must
  // still succeed without it, and the sweep must not take the failure as leave to remove.
  sys.FailFrom(Call::kFlock, 1, ENOLCK);
  {
    ScratchBoard board(sys);
    ASSERT_FALSE(board.Make(base.path()));
    ASSERT_FALSE(board.Put("YULCFG.DAT", "ansi/\r\nlogon.ans\r\n"));
    RemoveDeadScratchBoards(sys, base.path());
    EXPECT_TRUE(base.Exists(std::string(kDead) + "/ansi/greet3.ans"));
  }
  // The object's own board is gone, since its destructor needs no lock to know what it made; the
  // dead one stays.
  EXPECT_EQ(base.Listing(), std::string(kDead) + " ");
}

// A host where another preview's sweep comes between the making of the new
// board and its lock: it holds the board locked then, or has removed it.
class SweptBeforeTheLock : public FaultSys {
 public:
  SweptBeforeTheLock(std::string base, bool holds) : base_(std::move(base)), holds_(holds) {}
  ~SweptBeforeTheLock() override {
    if (held_ >= 0) ::close(held_);
  }
  int Flock(int fd, int operation) override {
    // Just the first lock attempt is disturbed, so that Make's second board goes through
    // undisturbed.
    if (first_) {
      first_ = false;
      if (holds_) {
        // The base holds nothing but the new board at this moment, so the loop meets one folder
        // and held_ is set once.
        for (const auto& entry : std::filesystem::directory_iterator(base_)) {
          held_ = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          ::flock(held_, LOCK_EX | LOCK_NB);
        }
      } else {
        // The new board is not locked yet and so looks dead. RealSys keeps this sweep's own flock
        // from coming back into this override.
        RemoveDeadScratchBoards(RealSys(), base_);
      }
    }
    // After a removal the descriptor still refers to the deleted folder, so the lock can succeed
    // on a board whose name is gone: winning it is no proof that the board is still there.
    return FaultSys::Flock(fd, operation);
  }
  void Release() {
    ::close(held_);
    // Stops the destructor from closing the same number again, which by then could belong to
    // another file.
    held_ = -1;
  }

 private:
  std::string base_;
  bool holds_;
  bool first_ = true;
  int held_ = -1;
};

TEST(ScratchBoard, ABoardSweptBeforeItsLockIsGivenUpForAnother) {
  TempFolder base;
  SweptBeforeTheLock sys(base.path(), false);
  ScratchBoard board(sys);
  ASSERT_FALSE(board.Make(base.path()));
  // One mkdir for the board that was lost and one for its replacement.
  EXPECT_EQ(sys.count(Call::kMkdir), 2) << "another name, once the first was gone";
  EXPECT_FALSE(board.Put("ansi/greet3.ans", "greeting"));
  EXPECT_TRUE(LockedByAnother(board.path()));
  EXPECT_EQ(base.Listing(), std::filesystem::path(board.path()).filename().string() + " ");
}

TEST(ScratchBoard, ABoardASweepHoldsIsLeftToIt) {
  TempFolder base;
  SweptBeforeTheLock sys(base.path(), true);
  ScratchBoard board(sys);
  ASSERT_FALSE(board.Make(base.path()));
  EXPECT_EQ(sys.count(Call::kMkdir), 2);
  EXPECT_FALSE(board.Put("ansi/greet3.ans", "greeting"));
  // The sweep, done with it, removes the one it held, and not the live one.
  sys.Release();
  RemoveDeadScratchBoards(RealSys(), base.path());
  EXPECT_EQ(base.Listing(), std::filesystem::path(board.path()).filename().string() + " ");
}

// A host where, once the sweep has locked a dead board, its name is given to
// another folder: the dead one moved aside, a new one made in its place.
class RenamedUnderTheLock : public FaultSys {
 public:
  explicit RenamedUnderTheLock(std::string base) : base_(std::move(base)) {}
  int Flock(int fd, int operation) override {
    // The lock is taken before the swap and stays with the folder, now called moved. The old name
    // then leads to a new, empty folder, which a removal by name alone would succeed on.
    const int rc = FaultSys::Flock(fd, operation);
    if (!done_) {
      done_ = true;
      std::filesystem::rename(base_ + "/" + std::string(kDead), base_ + "/moved");
      std::filesystem::create_directory(base_ + "/" + std::string(kDead));
    }
    return rc;
  }

 private:
  std::string base_;
  bool done_ = false;
};

TEST(ScratchBoard, TheSweepTakesABoardOnlyWhileItHasItsName) {
  TempFolder base;
  PlantDeadBoard(base, kDead);
  RenamedUnderTheLock sys(base.path());
  RemoveDeadScratchBoards(sys, base.path());
  EXPECT_TRUE(base.Exists(std::string(kDead))) << "the folder that took the name was removed";
  EXPECT_TRUE(base.Exists("moved/ansi/greet3.ans"));
}

// A host where a dead board's greetings' folder becomes a link to another
// folder once the sweep has found it is a folder.
class LinkedAfterTheUnlink : public FaultSys {
 public:
  explicit LinkedAfterTheUnlink(std::string board) : board_(std::move(board)) {}
  int Unlink(int folder, const char* name) override {
    // Unlink fails on a folder, and the swap waits for that failure. The errno is kept across it
    // because the filesystem calls may change it, and the caller is to see the one that goes with
    // rc.
    const int rc = FaultSys::Unlink(folder, name);
    const int err = errno;
    if (std::string_view(name) == "ansi" && rc != 0 && !done_) {
      done_ = true;
      std::filesystem::rename(board_ + "/ansi", board_ + "/ansi.moved");
      std::filesystem::create_directory_symlink(board_ + "/../elsewhere", board_ + "/ansi");
    }
    errno = err;
    return rc;
  }

 private:
  std::string board_;
  bool done_ = false;
};

TEST(ScratchBoard, TheSweepFollowsNoLinkInsideABoard) {
  TempFolder base;
  PlantDeadBoard(base, kDead);
  PlantDeadBoard(base, "elsewhere");
  LinkedAfterTheUnlink sys(base / kDead);
  RemoveDeadScratchBoards(sys, base.path());
  // The link takes the place of ansi, so a sweep that followed it would delete the files lying
  // directly in elsewhere, which is why these two are checked.
  EXPECT_TRUE(base.Exists("elsewhere/YULCFG.DAT"));
  EXPECT_TRUE(base.Exists("elsewhere/logon.ans"));
}

TEST(ScratchBoard, ItsPlaceIsTmpdirWhenThatIsANameFromTheRoot) {
  const char* saved = getenv("TMPDIR");
  // Copied because the pointer from getenv may no longer be good once setenv or unsetenv has run;
  // after that, saved is just compared with null.
  const std::string kept = saved != nullptr ? saved : "";
  const struct {
    const char* tmpdir;
    std::string_view base;
  } cases[] = {{"/var/tmp", "/var/tmp"}, {"tmp", "/tmp"}, {"", "/tmp"}, {nullptr, "/tmp"}};
  for (const auto& c : cases) {
    if (c.tmpdir != nullptr) {
      setenv("TMPDIR", c.tmpdir, 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_EQ(ScratchBase(), c.base) << (c.tmpdir != nullptr ? c.tmpdir : "unset");
  }
  if (saved != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace yg
