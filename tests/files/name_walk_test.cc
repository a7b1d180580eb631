#include "files/name_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/output_file.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/outside_tools.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::Opening;
using testing::ReadBytes;
using testing::RunTool;
using testing::TempFolder;
using testing::WriteBytes;

constexpr uid_t kRunner = 65534;
constexpr uid_t kStranger = 2002;

// The rules are the walk's own: as root, the test plays the users whose runs
// they are for, and owns files as them with chown.
class NameWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  }
  static void Link(const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
    ASSERT_EQ(::lchown(name.c_str(), owner, owner), 0) << name;
  }
  static std::optional<HostFault> Read(Sys& sys, const std::string& name, bool aims = false) {
    Fd opened;
    return OpenForReading(sys, name, aims, &opened);
  }
  TempFolder folder;
};

TEST_F(NameWalk, LinksInASharedStickyFolderAsProtectedSymlinksAllows) {
  const std::string shared = folder / "shared";
  ::mkdir(shared.c_str(), 0755);
  ::chmod(shared.c_str(), 01777);
  WriteBytes(folder / "target", "screen");
  struct Case {
    uid_t maker;
    bool followed;
  } cases[] = {{kStranger, false}, {kRunner, true}, {0, true}};  // 0: the folder's owner
  for (const Case& c : cases) {
    const std::string link = shared + "/link-" + std::to_string(c.maker);
    Link(folder / "target", link, c.maker);
    FaultSys sys;
    sys.RunAs(kRunner);
    const auto fault = Read(sys, link);
    EXPECT_EQ(!fault, c.followed) << c.maker;
    if (fault) {
      EXPECT_EQ(fault->err, EACCES);
    }
  }
  // Outside a sticky folder, or in one that not all may write, any link is followed.
  ::chmod(shared.c_str(), 0777);
  FaultSys sys;
  sys.RunAs(kRunner);
  EXPECT_FALSE(Read(sys, shared + "/link-" + std::to_string(kStranger)));
  ::chmod(shared.c_str(), 01775);
  EXPECT_FALSE(Read(sys, shared + "/link-" + std::to_string(kStranger)));
}

TEST_F(NameWalk, ADanglingLinkIsNotWrittenThrough) {
  Link("missing", folder / "to-nothing", 0);
  Link("nowhere/missing", folder / "to-no-folder", 0);
  for (const char* name : {"to-nothing", "to-no-folder"}) {
    WalkedName found;
    const auto fault = WalkName(RealSys(), folder / name, HostOp::kOpenWrite, &found);
    ASSERT_TRUE(fault) << name;
    EXPECT_EQ(fault->err, kDanglingLink) << name;
  }
  // Read, it is a file that is not there.
  WalkedName found;
  EXPECT_FALSE(WalkName(RealSys(), folder / "to-nothing", HostOp::kOpenRead, &found));
  EXPECT_FALSE(found.exists);
  EXPECT_TRUE(found.throughLink);
  const auto fault = Read(RealSys(), folder / "to-nothing");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, ENOENT);
}

TEST_F(NameWalk, LinksAreFollowedLikeTheKernelDoes) {
  ::mkdir((folder / "a").c_str(), 0755);
  ::mkdir((folder / "a/b").c_str(), 0755);
  WriteBytes(folder / "a/b/file", "bytes");
  Link("a/b", folder / "to-folder", 0);
  Link("../b/file", folder / "a/b/up-and-back", 0);
  Link(folder / "a/b/file", folder / "absolute", 0);
  Link("to-folder/up-and-back", folder / "chain", 0);
  for (const char* name :
       {"to-folder/file", "a/b/up-and-back", "absolute", "chain", "a/./b//file", "a/b/../b/file"}) {
    WalkedName found;
    EXPECT_FALSE(WalkName(RealSys(), folder / name, HostOp::kOpenRead, &found)) << name;
    EXPECT_TRUE(found.exists) << name;
    EXPECT_EQ(found.dirPrefix + found.name, folder.path() + "/a/b/file") << name;
  }
  Link("loop-b", folder / "loop-a", 0);
  Link("loop-a", folder / "loop-b", 0);
  WalkedName found;
  const auto loop = WalkName(RealSys(), folder / "loop-a", HostOp::kOpenRead, &found);
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->err, ELOOP);
  const auto notFolder = WalkName(RealSys(), folder / "a/b/file/x", HostOp::kOpenRead, &found);
  ASSERT_TRUE(notFolder);
  EXPECT_EQ(notFolder->err, ENOTDIR);
  const auto missing = WalkName(RealSys(), folder / "a/none/file", HostOp::kOpenRead, &found);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->err, ENOENT);
}

// A trailing slash asks for a folder: a missing one, or a file, is no file to
// be written (EISDIR); read, a missing one is not there (ENOENT) and a file
// no folder (ENOTDIR). The kernel's own open answers the same for each name.
TEST(NameWalkSlash, ANameThatAsksForAFolderIsAnsweredAsTheKernelDoes) {
  const auto layout = [](const TempFolder& folder) { WriteBytes(folder / "file", "bytes"); };
  TempFolder ours;
  TempFolder kernels;
  layout(ours);
  layout(kernels);
  struct Case {
    const char* name;
    int written;  // the errno of an open to write, 0 when the file is made
    int read;
  } cases[] = {
      {"newfile/", EISDIR, ENOENT},     {"newfile//", EISDIR, ENOENT}, {"file/", EISDIR, ENOTDIR},
      {"missing/new/", ENOENT, ENOENT}, {"newfile", 0, ENOENT},
  };
  for (const Case& c : cases) {
    // Read first: the write may make the file.
    const std::string kernelsName = kernels / c.name;
    const int r = ::open(kernelsName.c_str(), O_RDONLY | O_CLOEXEC);
    const int readErr = r < 0 ? errno : 0;
    if (r >= 0) ::close(r);
    const int w = ::open(kernelsName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int writeErr = w < 0 ? errno : 0;
    if (w >= 0) ::close(w);
    ASSERT_EQ(readErr, c.read) << c.name << ": the kernel itself";
    ASSERT_EQ(writeErr, c.written) << c.name << ": the kernel itself";

    Fd opened;
    const auto read = OpenForReading(RealSys(), ours / c.name, false, &opened);
    EXPECT_EQ(read ? read->err : 0, c.read) << c.name;
    OutputFile out(RealSys());
    const auto written = out.Open(ours / c.name);
    EXPECT_EQ(written ? written->err : 0, c.written) << c.name;
    if (!written) {
      EXPECT_FALSE(out.Commit());
    }
  }
  EXPECT_EQ(ours.Listing(), kernels.Listing());
}

// As many links as the kernel follows in one name, 40 in all, and not one
// more; the kernel, given the same name, agrees.
TEST(NameWalkLinks, FortyAreFollowedAndTheFortyFirstIsALoop) {
  TempFolder folder;
  ::mkdir((folder / "d").c_str(), 0755);
  WriteBytes(folder / "d/file", "bytes");
  // d/f1 leads to d/file, d/f2 to d/f1, ...; g1 leads to d, g2 to g1, ...
  for (int k = 1; k <= 41; ++k) {
    const std::string to = k == 1 ? "file" : "f" + std::to_string(k - 1);
    ASSERT_EQ(::symlink(to.c_str(), (folder / ("d/f" + std::to_string(k))).c_str()), 0);
  }
  for (int k = 1; k <= 21; ++k) {
    const std::string to = k == 1 ? "d" : "g" + std::to_string(k - 1);
    ASSERT_EQ(::symlink(to.c_str(), (folder / ("g" + std::to_string(k))).c_str()), 0);
  }
  struct Case {
    const char* name;
    bool followed;
  } cases[] = {
      {"d/f40", true},    {"d/f41", false},    // a chain to the file
      {"g20/f20", true},  {"g21/f20", false},  // links to folders on the way count too
      {"g20/f21", false}, {"g1/f39", true},   {"g2/f39", false},
  };
  for (const Case& c : cases) {
    const std::string name = folder / c.name;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const int kernelErr = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    ASSERT_EQ(kernelErr, c.followed ? 0 : ELOOP) << c.name << ": the kernel itself";
    WalkedName found;
    const auto fault = WalkName(RealSys(), name, HostOp::kOpenRead, &found);
    if (c.followed) {
      EXPECT_FALSE(fault) << c.name;
      EXPECT_TRUE(found.exists) << c.name;
      EXPECT_EQ(found.dirPrefix + found.name, folder.path() + "/d/file") << c.name;
    } else {
      ASSERT_TRUE(fault) << c.name;
      EXPECT_EQ(fault->err, ELOOP) << c.name;
    }
  }
}

// Root keeps its rights only on a board of its own: what another user could
// have changed is refused, and the refusal names it.
TEST_F(NameWalk, RootTakesNothingAnotherUserCouldHaveAimed) {
  const std::string board = folder / "board";
  ::mkdir(board.c_str(), 0755);
  const auto make = [&](const std::string& name, mode_t mode, uid_t owner, gid_t group) {
    ::mkdir((board + "/" + name).c_str(), 0755);
    ::chown((board + "/" + name).c_str(), owner, group);
    ::chmod((board + "/" + name).c_str(), mode);
    WriteBytes(board + "/" + name + "/file", "bytes");
  };
  make("users", 0755, kRunner, kRunner);
  make("group", 0775, 0, 1234);
  make("root-group", 0775, 0, 0);
  make("everyone", 0777, 0, 0);
  make("sticky", 01777, 0, 0);
  WriteBytes(board + "/sticky/theirs", "bytes");
  ::chown((board + "/sticky/theirs").c_str(), kRunner, kRunner);
  WriteBytes(board + "/sticky/linked", "bytes");
  ::link((board + "/sticky/linked").c_str(), (board + "/sticky/second-name").c_str());
  Link("root-group/file", board + "/their-link", kRunner);
  Link("root-group/file", board + "/root-link", 0);
  WriteBytes(board + "/theirs", "bytes");
  ::chown((board + "/theirs").c_str(), kRunner, kRunner);
  WriteBytes(board + "/group-writable", "bytes");
  ::chown((board + "/group-writable").c_str(), 0, 1234);
  ::chmod((board + "/group-writable").c_str(), 0664);
  // What only an ACL lets another user write; the mode bits show its mask.
  make("acl", 0755, 0, 0);
  make("default-acl", 0755, 0, 0);
  WriteBytes(board + "/acl-file", "bytes");
  const std::string runner = std::to_string(kRunner);
  ASSERT_EQ(RunTool({"setfacl", "-m", "u:" + runner + ":rwx", board + "/acl"}), 0);
  ASSERT_EQ(RunTool({"setfacl", "-d", "-m", "u:" + runner + ":rwx", board + "/default-acl"}), 0);
  ASSERT_EQ(RunTool({"setfacl", "-m", "u:" + runner + ":rw", board + "/acl-file"}), 0);

  struct Case {
    const char* name;
    bool aims;
    const char* refused;  // the name the refusal names, or null
    bool throughAcl = false;
  } cases[] = {
      {"users/file", false, "users/"},
      {"group/file", false, "group/"},
      {"root-group/file", false, nullptr},
      {"everyone/file", false, "everyone/"},
      {"sticky/file", false, nullptr},
      {"sticky/theirs", false, "sticky/theirs"},
      {"sticky/second-name", false, "sticky/second-name"},
      {"their-link", false, "their-link"},
      {"root-link", false, nullptr},
      // What aims the run must be root's and no one else's to change.
      {"theirs", false, nullptr},
      {"theirs", true, "theirs"},
      {"group-writable", true, "group-writable"},
      {"root-group/file", true, nullptr},
      {"acl/file", false, "acl/", true},
      {"default-acl/file", false, "default-acl/", true},
      {"acl-file", false, nullptr},
      {"acl-file", true, "acl-file", true},
  };
  const std::string start = board + "/";
  for (const Case& c : cases) {
    FaultSys sys;
    sys.RunAs(0);
    const auto fault = Read(sys, start + c.name, c.aims);
    if (c.refused == nullptr) {
      EXPECT_FALSE(fault) << c.name << ": " << (fault ? HostFaultText(*fault) : "");
      continue;
    }
    ASSERT_TRUE(fault) << c.name;
    EXPECT_EQ(fault->err, kAnotherUsersName) << c.name;
    EXPECT_EQ(fault->where, start + c.refused) << c.name;
    EXPECT_EQ(HostFaultText(*fault), start + c.refused + " can be changed by another user" +
                                         (c.throughAcl ? " through its ACL" : "") +
                                         ": run yulegram as the board's user")
        << c.name;
  }
  // Another user's run takes what its rights let it take.
  FaultSys sys;
  sys.RunAs(kRunner);
  EXPECT_FALSE(Read(sys, start + "users/file"));
  EXPECT_FALSE(Read(sys, start + "their-link", true));
}

// Root's runs ask each folder's ACL; one that cannot be read stops the walk,
// and a file system without ACLs has none.
TEST_F(NameWalk, RootsRunStopsAtAnAclItCannotRead) {
  ::mkdir((folder / "board").c_str(), 0755);
  WriteBytes(folder / "board/file", "bytes");
  struct Case {
    int err;
    bool read;
  } cases[] = {{EIO, false}, {ENOMEM, false}, {ENOTSUP, true}};
  for (const Case& c : cases) {
    FaultSys sys;
    sys.RunAs(0);
    sys.FailFrom(Call::kGetXattr, 1, c.err);
    const auto fault = Read(sys, folder / "board/file", true);
    EXPECT_EQ(!fault, c.read) << c.err;
    if (fault) {
      EXPECT_EQ(fault->err, c.err);
    }
  }
}

// The open of a file to be read does not wait, but its reads do, as any
// file's: the handle given is blocking, and one whose flags cannot be read or
// set is not given.
TEST(OpenForReading, GivesABlockingHandleOrNone) {
  TempFolder folder;
  WriteBytes(folder / "file", "bytes");
  struct Case {
    Call failing;  // kFork: nothing fails
    int err;
  } cases[] = {{Call::kFork, 0}, {Call::kFileFlags, EBADF}, {Call::kSetFileFlags, EINVAL}};
  for (const Case& c : cases) {
    FaultSys sys;
    if (c.err != 0) sys.FailAt(c.failing, 1, c.err);
    Fd opened;
    const auto fault = OpenForReading(sys, folder / "file", false, &opened);
    EXPECT_EQ(fault ? fault->err : 0, c.err);
    EXPECT_EQ(opened.valid(), c.err == 0);
    if (opened.valid()) {
      EXPECT_EQ(::fcntl(opened.get(), F_GETFL) & O_NONBLOCK, 0);
    }
  }
}

// What another user puts in a name's place.
enum class PutInPlace {
  kLink,         // their link to the victim
  kHardLink,     // another name of the victim, a regular file on the same file system
  kRenamedFile,  // the victim renamed over the name, as an editor saves a file
};

// A host where another user, right after the walk has looked at a name and
// before it is opened, puts something in its place, the first time only; it
// notes whether any handle but a lookup's was opened on the victim.
class SwapAfterTheLook : public FaultSys {
 public:
  SwapAfterTheLook(std::string name, std::string victim, PutInPlace what = PutInPlace::kLink)
      : name_(std::move(name)), victim_(std::move(victim)), what_(what) {}
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    const bool lookup = testing::OpeningOf(flags) == Opening::kLookup;
    if (!swapped_ && !lookup && name_.ends_with(std::string("/") + name)) {
      swapped_ = true;
      Put();
    }
    const int fd = FaultSys::Open(folder, name, flags, mode);
    if (fd >= 0 && !lookup && IsVictim(fd)) victimOpened_ = true;
    return fd;
  }
  bool victimOpened() const { return victimOpened_; }

 private:
  void Put() const {
    const std::string staged = name_ + ".staged";
    if (what_ == PutInPlace::kLink) {
      ::symlink(victim_.c_str(), staged.c_str());
      ::lchown(staged.c_str(), kStranger, kStranger);
    } else if (what_ == PutInPlace::kHardLink) {
      ::link(victim_.c_str(), staged.c_str());
    } else {
      ::rename(victim_.c_str(), staged.c_str());
    }
    ::rename(staged.c_str(), name_.c_str());
  }
  bool IsVictim(int fd) const {
    struct stat opened {};
    struct stat victim {};
    const std::string& victimNow = what_ == PutInPlace::kRenamedFile ? name_ : victim_;
    return ::fstat(fd, &opened) == 0 && ::stat(victimNow.c_str(), &victim) == 0 &&
           opened.st_dev == victim.st_dev && opened.st_ino == victim.st_ino;
  }

  std::string name_;
  std::string victim_;
  PutInPlace what_;
  bool swapped_ = false;
  bool victimOpened_ = false;
};

TEST_F(NameWalk, WhatIsWrittenIsWhatWasLookedAt) {
  const std::string shared = folder / "shared";
  ::mkdir(shared.c_str(), 01777);
  ::chmod(shared.c_str(), 01777);
  WriteBytes(shared + "/logon.ans", "old");
  ::chown((shared + "/logon.ans").c_str(), kStranger, kStranger);
  ::chmod((shared + "/logon.ans").c_str(), 0666);
  WriteBytes(folder / "victim", "the runner's own file");
  SwapAfterTheLook sys(shared + "/logon.ans", folder / "victim");
  sys.RunAs(kRunner);
  OutputFile out(sys);
  const auto fault = out.Open(shared + "/logon.ans");
  // The stranger's link in a shared sticky folder is not followed.
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, EACCES);
  EXPECT_EQ(ReadBytes(folder / "victim"), "the runner's own file");
  EXPECT_FALSE(sys.victimOpened());
}

// Between the look and the open, a link or another regular file takes the
// name's place: the link is never followed, and the other file is looked at
// again, under the rules, before a handle of it is given.
TEST_F(NameWalk, WhatIsReadIsWhatWasLookedAt) {
  struct Case {
    const char* what;
    uid_t runner;
    PutInPlace put;
    int err;  // 0: the file put in place is read
  } cases[] = {
      {"a stranger's link, in a run of the board's user", kRunner, PutInPlace::kLink, EACCES},
      {"a stranger's link, in a run of root", 0, PutInPlace::kLink, kAnotherUsersName},
      {"a second name of a file of root's, in a run of root", 0, PutInPlace::kHardLink,
       kAnotherUsersName},
      {"a file renamed over the name, in a run of its owner", kRunner, PutInPlace::kRenamedFile, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The runner's own folder, or a shared sticky one where another user may
    // put things.
    const std::string board = folder / ("board" + std::to_string(++n));
    const bool own = c.put == PutInPlace::kRenamedFile;
    ::mkdir(board.c_str(), 0755);
    ::chown(board.c_str(), own ? c.runner : 0, own ? c.runner : 0);
    ::chmod(board.c_str(), own ? 0755 : 01777);
    WriteBytes(board + "/YULCFG.DAT", "looked at");
    ::chown((board + "/YULCFG.DAT").c_str(), c.runner, c.runner);
    const std::string victim = folder / ("victim" + std::to_string(n));
    WriteBytes(victim, "the file put in place");
    SwapAfterTheLook sys(board + "/YULCFG.DAT", victim, c.put);
    sys.RunAs(c.runner);
    Fd opened;
    const auto fault = OpenForReading(sys, board + "/YULCFG.DAT", false, &opened);
    EXPECT_EQ(fault ? fault->err : 0, c.err) << c.what;
    if (c.put == PutInPlace::kLink) {
      EXPECT_FALSE(sys.victimOpened()) << c.what;
    }
    if (opened.valid()) {
      char bytes[64] = {};
      const ssize_t got = ::read(opened.get(), bytes, sizeof bytes);
      EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0),
                "the file put in place")
          << c.what;
    }
  }
}

// A folder reached through a link is a folder like any other: a new file in
// it is written. Only a last link that names what is not there is dangling.
TEST(NameWalkLinkedFolder, ANewFileInALinkedFolderIsWritten) {
  TempFolder folder;
  ::mkdir((folder / "afiles").c_str(), 0755);
  ::symlink("afiles", (folder / "linked").c_str());
  ::symlink("linked", (folder / "linked-again").c_str());
  ::symlink("linked/none.ans", (folder / "to-a-new-file").c_str());
  struct Case {
    const char* name;
    int err;  // 0: written
    const char* lands;
  } cases[] = {
      {"linked/new.ans", 0, "afiles/new.ans"},
      {"linked-again/newer.ans", 0, "afiles/newer.ans"},
      {"to-a-new-file", kDanglingLink, nullptr},
  };
  for (const Case& c : cases) {
    OutputFile out(RealSys());
    const auto fault = testing::WriteWholeFile(out, folder / c.name, "screen");
    EXPECT_EQ(fault ? fault->err : 0, c.err) << c.name;
    if (c.lands != nullptr) {
      EXPECT_EQ(ReadBytes(folder / c.lands), "screen") << c.name;
    }
  }
  EXPECT_EQ(TempFolder::ListingOf(folder / "afiles"), "new.ans newer.ans ");
}

}  // namespace
}  // namespace yg
