#include "files/file_copy.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::FaultSys;
using testing::InChild;
using testing::Opening;
using testing::OpeningOf;
using testing::PermissionBits;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

constexpr uid_t kBoardUser = 65534;
// Groups by number alone: setgroups and chown take any.
constexpr gid_t kOtherGroup = 3000;
constexpr gid_t kStrangeGroup = 3001;

class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : old_(::umask(mask)) {}
  UmaskFor(const UmaskFor&) = delete;
  UmaskFor& operator=(const UmaskFor&) = delete;
  ~UmaskFor() { ::umask(old_); }

 private:
  mode_t old_;
};

// A mode as a person reads it.
std::string Octal(mode_t bits) {
  std::ostringstream text;
  text << std::oct << bits;
  return text.str();
}

struct Seen {
  mode_t bits;
  gid_t group;
};

// Every state of the new file's rights, read after each call that makes it or
// changes them: what another user could have met at any moment of the copy.
class WatchingSys : public FaultSys {
 public:
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    const int fd = FaultSys::Open(folder, name, flags, mode);
    const Opening opening = OpeningOf(flags);
    if (fd >= 0 && (opening == Opening::kUnnamed || opening == Opening::kCreate)) {
      watched_ = fd;
      Look(fd);
    }
    return fd;
  }
  int Fchown(int fd, uid_t owner, gid_t group) override {
    const int rc = FaultSys::Fchown(fd, owner, group);
    Look(fd);
    return rc;
  }
  int Fchmod(int fd, mode_t mode) override {
    const int rc = FaultSys::Fchmod(fd, mode);
    Look(fd);
    return rc;
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) override {
    const ssize_t n = FaultSys::Write(fd, buf, count);
    Look(fd);
    return n;
  }

  // Nothing when no state was wider than `source`: no set-id or sticky bit, no
  // bit the source lacks, and group bits only with the source's group.
  std::optional<std::string> WiderThan(const struct stat& source) const {
    if (seen_.empty()) return "the new file was never seen";
    for (const Seen& s : seen_) {
      const bool wider = (s.bits & ~0777) != 0 || (s.bits & ~source.st_mode & 0777) != 0 ||
                         ((s.bits & 070) != 0 && s.group != source.st_gid);
      if (wider)
        return "a moment with mode " + Octal(s.bits) + " and group " + std::to_string(s.group);
    }
    return std::nullopt;
  }

 private:
  void Look(int fd) {
    struct stat st {};
    if (fd == watched_ && ::fstat(fd, &st) == 0) seen_.push_back({st.st_mode & 07777, st.st_gid});
  }

  int watched_ = -1;
  std::vector<Seen> seen_;
};

struct stat StatOf(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st;
}

// Both ways a temporary is made: unnamed, and named where the file system
// has no unnamed files.
void UseNamedTemporary(FaultSys& sys, bool named) {
  if (named) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
}

TEST(FileCopy, ANewCopyHasTheSourcesBitsAndNoMoreAtEveryMoment) {
  // The umask neither widens the copy nor narrows it below its source; the
  // set-id and sticky bits never pass: a set-user-ID copy made of another
  // user's program would run with the copier's rights.
  struct Case {
    mode_t source;
    mode_t copy;
  } cases[] = {{0600, 0600}, {0640, 0640},  {0644, 0644},  {0400, 0400}, {0664, 0664},
               {0604, 0604}, {04755, 0755}, {02750, 0750}, {01777, 0777}};
  for (mode_t mask : {0000, 0022, 0077}) {
    for (bool named : {false, true}) {
      for (const Case& c : cases) {
        TempFolder folder;
        WriteBytes(folder / "logon.ans", "everyday screen");
        ASSERT_EQ(::chmod((folder / "logon.ans").c_str(), c.source), 0);
        const struct stat source = StatOf(folder / "logon.ans");
        std::ostringstream what;
        what << std::oct << "source " << c.source << ", umask " << mask
             << (named ? ", named temporary" : ", unnamed temporary");
        UmaskFor umask(mask);
        WatchingSys sys;
        UseNamedTemporary(sys, named);
        ASSERT_FALSE(CopyFileBytes(sys, folder / "logon.ans", folder / "logon.ans.everyday",
                                   OutputFile::Durability::kSynced))
            << what.str();
        EXPECT_EQ(ReadBytes(folder / "logon.ans.everyday"), "everyday screen") << what.str();
        EXPECT_EQ(Octal(PermissionBits(folder / "logon.ans.everyday")), Octal(c.copy))
            << what.str();
        EXPECT_EQ(StatOf(folder / "logon.ans.everyday").st_gid, source.st_gid) << what.str();
        EXPECT_EQ(sys.WiderThan(source), std::nullopt) << what.str();
        EXPECT_EQ(folder.Listing(), "logon.ans logon.ans.everyday ") << what.str();
      }
    }
  }
}

// A copy made by the board's user in a board folder of its own, as the user's
// groups allow.
class CopyAsBoardUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the board's user and its groups";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(board.c_str(), 0755), 0);
    ASSERT_EQ(::chown(board.c_str(), kBoardUser, kBoardUser), 0);
  }
  // The copy by a child with the board user's rights and `groups`: its wait
  // status, 0 when it copied and no moment of the new file was wider than
  // the source.
  int CopyAs(const std::vector<gid_t>& groups, bool named) {
    return InChild([&] {
      if (::setgroups(groups.size(), groups.data()) != 0 ||
          ::setresgid(kBoardUser, kBoardUser, kBoardUser) != 0 ||
          ::setresuid(kBoardUser, kBoardUser, kBoardUser) != 0) {
        ::_exit(10);
      }
      WatchingSys sys;
      UseNamedTemporary(sys, named);
      if (CopyFileBytes(sys, logon, kept, OutputFile::Durability::kSynced)) ::_exit(11);
      if (sys.WiderThan(StatOf(logon))) ::_exit(12);
    });
  }
  TempFolder folder;
  const std::string board = folder / "board";
  const std::string logon = board + "/logon.ans";
  const std::string kept = board + "/logon.ans.everyday";
};

TEST_F(CopyAsBoardUser, TheGroupPassesWhereTheUserMayGiveItAndIsLeftOutElsewhere) {
  // A group the user is no member of cannot be given: the group the copy has
  // instead (the user's own, or a set-group-ID folder's) gets no bits at all.
  struct Case {
    const char* what;
    std::vector<gid_t> groups;
    gid_t folderGroup;  // a set-group-ID folder's, or 0: none
    gid_t sourceGroup;
    mode_t source;
    gid_t copyGroup;
    mode_t copy;
  } cases[] = {
      {"a member", {kBoardUser, kOtherGroup}, 0, kOtherGroup, 0640, kOtherGroup, 0640},
      {"a member, group writes",
       {kBoardUser, kOtherGroup},
       0,
       kOtherGroup,
       0664,
       kOtherGroup,
       0664},
      {"no member", {kBoardUser}, 0, kOtherGroup, 0640, kBoardUser, 0600},
      {"no member, others read", {kBoardUser}, 0, kOtherGroup, 0664, kBoardUser, 0604},
      {"the user's own group", {kBoardUser}, 0, kBoardUser, 0640, kBoardUser, 0640},
      {"the folder's group, no member",
       {kBoardUser},
       kOtherGroup,
       kOtherGroup,
       0640,
       kOtherGroup,
       0640},
      {"another group in a folder's",
       {kBoardUser},
       kOtherGroup,
       kStrangeGroup,
       0640,
       kOtherGroup,
       0600},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (named ? ", named temporary" : "");
      ::unlink(kept.c_str());
      ASSERT_EQ(::chown(board.c_str(), kBoardUser, c.folderGroup ? c.folderGroup : kBoardUser), 0);
      ASSERT_EQ(::chmod(board.c_str(), c.folderGroup ? 02755 : 0755), 0);
      WriteBytes(logon, "everyday screen");
      ASSERT_EQ(::chown(logon.c_str(), kBoardUser, c.sourceGroup), 0);
      ASSERT_EQ(::chmod(logon.c_str(), c.source), 0);
      UmaskFor umask(0);
      EXPECT_EQ(CopyAs(c.groups, named), 0) << what;
      const struct stat copy = StatOf(kept);
      EXPECT_EQ(copy.st_uid, kBoardUser) << what;
      EXPECT_EQ(copy.st_gid, c.copyGroup) << what;
      EXPECT_EQ(Octal(copy.st_mode & 07777), Octal(c.copy)) << what;
      EXPECT_EQ(ReadBytes(kept), "everyday screen") << what;
    }
  }
}

TEST(FileCopy, RootGivesTheCopyTheSourcesGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other groups";
  TempFolder folder;
  WriteBytes(folder / "logon.ans", "everyday screen");
  ASSERT_EQ(::chown((folder / "logon.ans").c_str(), 2000, kOtherGroup), 0);
  ASSERT_EQ(::chmod((folder / "logon.ans").c_str(), 0640), 0);
  WatchingSys sys;
  ASSERT_FALSE(CopyFileBytes(sys, folder / "logon.ans", folder / "logon.ans.everyday",
                             OutputFile::Durability::kSynced));
  const struct stat copy = StatOf(folder / "logon.ans.everyday");
  EXPECT_EQ(copy.st_uid, 0u);  // the copy is the copier's
  EXPECT_EQ(copy.st_gid, kOtherGroup);
  EXPECT_EQ(Octal(copy.st_mode & 07777), "640");
  EXPECT_EQ(sys.WiderThan(StatOf(folder / "logon.ans")), std::nullopt);
}

TEST(FileCopy, AnExistingTargetKeepsItsOwnModeAndGroup) {
  // The put-back over a logon screen: the file others read keeps their rights.
  const gid_t group = ::geteuid() == 0 ? kOtherGroup : ::getegid();
  for (mode_t source : {0600, 04755, 0666}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans.everyday", "everyday screen");
    ::chmod((folder / "logon.ans.everyday").c_str(), source);
    WriteBytes(folder / "logon.ans", "greeting");
    ASSERT_EQ(::chown((folder / "logon.ans").c_str(), ::geteuid(), group), 0);
    ::chmod((folder / "logon.ans").c_str(), 0664);
    ASSERT_FALSE(CopyFileBytes(RealSys(), folder / "logon.ans.everyday", folder / "logon.ans",
                               OutputFile::Durability::kSynced))
        << Octal(source);
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "everyday screen") << Octal(source);
    EXPECT_EQ(Octal(PermissionBits(folder / "logon.ans")), "664") << Octal(source);
    EXPECT_EQ(StatOf(folder / "logon.ans").st_gid, group) << Octal(source);
  }
}

TEST(FileCopy, ACopyWhoseRightsCannotBeSetIsNotMade) {
  // Without its bits the new file would keep those it was made with.
  TempFolder folder;
  WriteBytes(folder / "logon.ans", "everyday screen");
  ::chmod((folder / "logon.ans").c_str(), 0600);
  FaultSys sys;
  sys.FailAt(testing::Call::kFchmod, 1, EIO);
  const auto fault = CopyFileBytes(sys, folder / "logon.ans", folder / "logon.ans.everyday",
                                   OutputFile::Durability::kSynced);
  ASSERT_TRUE(fault);
  EXPECT_FALSE(fault->ofSource);
  EXPECT_EQ(fault->fault.err, EIO);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

TEST(FileCopy, TwoFilesAreTheSameWhenEveryByteIs) {
  // Past the first block of a read too; a missing file is no other's.
  const std::string block(64 * 1024, 'b');
  struct Case {
    const char* what;
    std::string one;
    std::optional<std::string> other;
    bool same;
  } cases[] = {
      {"equal", block + "tail", block + "tail", true},
      {"empty", "", "", true},
      {"a byte past the first block", block + "tail", block + "tall", false},
      {"longer", block, block + "x", false},
      {"missing", "screen", std::nullopt, false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteBytes(folder / "one", c.one);
    if (c.other) WriteBytes(folder / "other", *c.other);
    EXPECT_EQ(SameFiles(RealSys(), folder / "one", folder / "other"), c.same) << c.what;
  }
}

TEST(FileCopy, AWholeFileIsReadUpToItsLimit) {
  TempFolder folder;
  WriteBytes(folder / "greet1.ans", "0123456789");
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(RealSys(), folder / "greet1.ans", 10, &bytes));
  EXPECT_EQ(bytes, "0123456789");
  const auto over = ReadWholeFile(RealSys(), folder / "greet1.ans", 9, &bytes);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->err, EFBIG);
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const auto pipe = ReadWholeFile(RealSys(), folder / "pipe", 10, &bytes);
  ASSERT_TRUE(pipe);
  EXPECT_EQ(pipe->err, kNotRegularFile);
}

// A pour takes the handle from where it stands to its end, a signal in the
// middle changing nothing; a failed read is the source's fault, a failed
// write the target's, and neither commits the target.
TEST(FileCopy, APourTakesTheRestOfAHandleAndSaysWhichSideFailed) {
  struct Case {
    const char* what;
    void (*plant)(FaultSys&);
    std::optional<bool> ofSource;  // nothing when the pour is whole
    std::string target;
  } cases[] = {
      {"whole", [](FaultSys&) {}, std::nullopt, std::string(100 * 1024, 's')},
      {"interrupted", [](FaultSys& s) { s.FailAt(testing::Call::kRead, 2, EINTR); }, std::nullopt,
       std::string(100 * 1024, 's')},
      {"unreadable", [](FaultSys& s) { s.FailAt(testing::Call::kRead, 2, EIO); }, true, "old"},
      {"unwritable", [](FaultSys& s) { s.FailFrom(testing::Call::kWrite, 1, ENOSPC); }, false,
       "old"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteBytes(folder / "src", "head" + std::string(100 * 1024, 's'));
    WriteBytes(folder / "dst", "old");
    const int from = ::open((folder / "src").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    ASSERT_EQ(::lseek(from, 4, SEEK_SET), 4);
    FaultSys sys;
    c.plant(sys);
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    ASSERT_FALSE(out.Open(folder / "dst")) << c.what;
    const std::optional<CopyFault> fault = PourInto(sys, from, out);
    ::close(from);
    EXPECT_EQ(fault.has_value(), c.ofSource.has_value()) << c.what;
    if (fault && c.ofSource) {
      EXPECT_EQ(fault->ofSource, *c.ofSource) << c.what;
    } else {
      EXPECT_FALSE(out.Commit()) << c.what;
    }
    EXPECT_EQ(ReadBytes(folder / "dst"), c.target) << c.what;
  }
}

}  // namespace
}  // namespace yg
