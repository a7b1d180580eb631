/*
 * Runs OutputFile over a FaultSys whose calls can be made to fail or be overridden, then reads the
 * real folder for the outcome. In the loops over unnamed, the false round makes the first unnamed
 * open fail, so both kinds of temporary meet the same checks. Most subclasses slip another
 * process's act in just before one call and then forward to the base; SyncLog only records. Open,
 * Write, Commit and WriteWholeFile give a result that is true on an error, so EXPECT_FALSE means
 * success. A listing is the names in order, each followed by a space, so "logon.ans " says that no
 * temporary is left.
 */
#include "files/replace_by_rename.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/output_file.h"
#include "files/temporary_names.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::InChild;
using testing::OldScreen;
using testing::Opening;
using testing::PermissionBits;
using testing::ReadBytes;
using testing::SweepLeftoversOf;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteWholeFile;

TEST(ReplaceByRename, ALiveTemporaryIsLockedByItsWriter) {
  for (bool unnamed : {true, false}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    FaultSys sys;
    // EOPNOTSUPP is the answer of a file system without O_TMPFILE, and it sends the writer to a
    // temporary with a name.
    if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
    OutputFile out(sys);
    ASSERT_FALSE(out.Open(folder / "logon.ans"));
    ASSERT_FALSE(out.Write("new", 3));
    if (!unnamed) {
      const std::string listing = folder.Listing();
      // '.' sorts before 'l', so the temporary comes first in the listing, and cutting at the
      // first space leaves its name alone.
      const std::string temp = folder / listing.substr(0, listing.find(' '));
      // A flock belongs to the open file description, so a second open in this same process
      // conflicts as another run's would. A dup of the writer's descriptor would share its lock.
      const int other = ::open(temp.c_str(), O_RDONLY);
      ASSERT_GE(other, 0) << listing;
      // Without LOCK_NB this would wait for ever, as the holder of the lock is this very process.
      EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "another run could take it";
      EXPECT_EQ(errno, EWOULDBLOCK);
      ::close(other);
    }
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
  }
}

// A host where another run's sweep takes the new named temporary for a
// leftover and removes it before its writer has locked it.
class SweptBeforeTheLock : public FaultSys {
 public:
  explicit SweptBeforeTheLock(std::string folder) : folder_(std::move(folder)) {}
  // The open descriptor outlives the removed name, so the base call can still lock the file. A
  // lock that succeeds therefore does not prove that the temporary still has its name.
  int Flock(int fd, int operation) override {
    // Only the first lock meets the sweep, so the second temporary keeps its name and the write
    // can end.
    if (!swept_) {
      swept_ = true;
      for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        // Searching back from position 0 makes this a prefix test. The target logon.ans lacks the
        // ".#" and stays.
        if (entry.path().filename().string().rfind(".#logon.ans", 0) == 0) {
          std::filesystem::remove(entry.path());
        }
      }
    }
    return FaultSys::Flock(fd, operation);
  }

 private:
  std::string folder_;
  bool swept_ = false;
};

TEST(ReplaceByRename, ANamedTemporarySweptBeforeItsLockIsGivenUpForAnother) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
  SweptBeforeTheLock sys(folder.path());
  sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
  OutputFile out(sys);
  EXPECT_FALSE(WriteWholeFile(out, folder / "logon.ans", "new"));
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
  EXPECT_EQ(sys.count(Opening::kCreate), 2) << "another name, once the first was gone";
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

// A host where another run's sweep of the file's folder comes just before
// the rename, when even an unnamed temporary has a name.
class SweptAtTheRename : public FaultSys {
 public:
  explicit SweptAtTheRename(std::string file) : file_(std::move(file)) {}
  // By now the temporary has a name in both rounds. Were the sweep to remove it in spite of the
  // writer's lock, the rename would find no source and fail.
  int Rename(int fromFolder, const char* from, int toFolder, const char* to) override {
    SweepLeftoversOf(file_);
    return FaultSys::Rename(fromFolder, from, toFolder, to);
  }

 private:
  std::string file_;
};

TEST(ReplaceByRename, AnotherRunsSweepNeverTakesALiveTemporary) {
  // Locked from its creation: named at the start or only for the rename.
  for (bool unnamed : {true, false}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    SweptAtTheRename sys(folder / "logon.ans");
    if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
    OutputFile out(sys);
    EXPECT_FALSE(WriteWholeFile(out, folder / "logon.ans", "new")) << unnamed;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new") << unnamed;
    EXPECT_EQ(folder.Listing(), "logon.ans ") << unnamed;
  }
}

// A host where another file takes the first name a writer tries for a
// temporary, just before it does: by a create, or by a link that names an
// unnamed one.
class NameTakenFirst : public FaultSys {
 public:
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    // O_TMPFILE is more than one bit, as it includes O_DIRECTORY, so the whole mask is compared.
    // An unnamed open is let through because its name argument is a folder, not a name that could
    // be taken.
    if ((flags & O_CREAT) != 0 && (flags & O_TMPFILE) != O_TMPFILE) Take(folder, name);
    return FaultSys::Open(folder, name, flags, mode);
  }
  // An unnamed temporary gets its first name here. A link does not replace an existing file but
  // fails with EEXIST, so the writer has to try again with another name.
  int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
    Take(toFolder, to);
    return FaultSys::Linkat(fromFolder, from, toFolder, to, flags);
  }
  std::string taken;  // the name taken

 private:
  void Take(int folder, const char* name) {
    // Taking one name is enough: the writer's second try must find its name free.
    if (!taken.empty()) return;
    taken = name;
    // This goes straight to the system and not through Open, as the file stands for another
    // process's.
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    (void)::write(fd, "theirs", 6);
    ::close(fd);
  }
};

TEST(ReplaceByRename, ATemporaryNameTakenGetsAnother) {
  for (bool unnamed : {true, false}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    NameTakenFirst sys;
    if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
    OutputFile out(sys);
    EXPECT_FALSE(WriteWholeFile(out, folder / "logon.ans", "new")) << unnamed;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new") << unnamed;
    // Stops the test if no name was taken, since the checks below use it as a file name.
    ASSERT_EQ(sys.taken.rfind(".#logon.ans", 0), 0u) << sys.taken;
    EXPECT_EQ(ReadBytes(folder / sys.taken), "theirs") << unnamed;
    // The other file is neither overwritten nor cleared away, and the writer's own temporary is
    // gone.
    EXPECT_EQ(folder.Listing(), sys.taken + " logon.ans ") << unnamed;
  }
}

// Records the syncs and the renames in order, and what each sync was of.
class SyncLog : public FaultSys {
 public:
  int Fsync(int fd) override {
    struct stat st {};
    ::fstat(fd, &st);
    // A folder is told by its inode number, which the test can look up beforehand. The step is
    // noted before the call, so it shows what was asked for even if the call fails.
    steps.push_back(S_ISDIR(st.st_mode) ? "sync folder " + std::to_string(st.st_ino) : "sync file");
    return FaultSys::Fsync(fd);
  }
  int Rename(int fromFolder, const char* from, int toFolder, const char* to) override {
    steps.push_back("rename");
    return FaultSys::Rename(fromFolder, from, toFolder, to);
  }
  std::vector<std::string> steps;
};

TEST(ReplaceByRename, TheFileIsSyncedBeforeTheRenameAndItsFolderAfter) {
  TempFolder folder;
  ::mkdir((folder / "board").c_str(), 0755);
  struct stat board {};
  ASSERT_EQ(::stat((folder / "board").c_str(), &board), 0);
  const std::string syncBoard = "sync folder " + std::to_string(board.st_ino);
  // The first round replaces a file. The second unlinks it first, so that a new file is held to
  // the same order.
  for (bool replacing : {true, false}) {
    if (replacing)
      WriteBytes(folder / "board/logon.ans", OldScreen());
    else
      ::unlink((folder / "board/logon.ans").c_str());
    SyncLog sys;
    OutputFile out(sys);
    EXPECT_FALSE(WriteWholeFile(out, folder / "board/logon.ans", "new"));
    // The bytes go to disk before the name points at them, and the folder's sync then makes the
    // rename itself last. It must be the folder that holds the file, here board and not its
    // parent, hence the inode in the step.
    EXPECT_EQ(sys.steps, (std::vector<std::string>{"sync file", "rename", syncBoard})) << replacing;
    EXPECT_EQ(ReadBytes(folder / "board/logon.ans"), "new");
  }
  // Where only the swap has to hold, the folder is not synced; the file is,
  // or a power cut could leave the new name on no bytes.
  SyncLog sys;
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  EXPECT_FALSE(WriteWholeFile(out, folder / "board/logon.ans", "again"));
  EXPECT_EQ(sys.steps, (std::vector<std::string>{"sync file", "rename"}));
}

TEST(ReplaceByRename, TheTemporaryHasNoNameUntilTheRename) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
  // SIGKILL cannot be caught, so no cleanup of the program's can run. An unnamed file goes when
  // its last descriptor closes, and the kernel does that for the killed child.
  const int status = InChild([&] {
    OutputFile out(RealSys());
    // The exit codes tell the failures apart: 1 for an open or write that failed, 2 for a
    // temporary that showed in the folder.
    if (out.Open(folder / "logon.ans") || out.Write("new", 3)) ::_exit(1);
    if (folder.Listing() != "logon.ans ") ::_exit(2);
    ::raise(SIGKILL);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen());
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

// Without /proc (a chroot that has none) the unnamed temporary is named through
// its handle instead, which Linux allows before 6.10 only with root's
// CAP_DAC_READ_SEARCH.
TEST(ReplaceByRename, WithoutProcTheTemporaryIsNamedThroughItsHandle) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to link a handle on every Linux";
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
  ::chmod((folder / "logon.ans").c_str(), 0604);
  FaultSys sys;
  sys.FailAt(Call::kLinkat, 1, ENOENT);  // the handle's name under /proc/self/fd
  OutputFile out(sys);
  EXPECT_FALSE(WriteWholeFile(out, folder / "logon.ans", "new"));
  // One link through /proc that fails, then one by the handle that succeeds.
  EXPECT_EQ(sys.count(Call::kLinkat), 2);
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
  // 0604 gives others a right that the group lacks, which neither 0600 nor 0644 does, so a match
  // shows that the mode came from the replaced file.
  EXPECT_EQ(PermissionBits(folder / "logon.ans"), 0604u);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

TEST(ReplaceByRename, NamedTemporaryWhereNoneCanBeUnnamed) {
  // Kernels and file systems refuse O_TMPFILE in different ways; EISDIR, for one, comes from a
  // kernel that does not know the flag. Each of these must lead to a named temporary and not to a
  // failed write.
  for (int err : {EOPNOTSUPP, EISDIR, EINVAL}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    ::chmod((folder / "logon.ans").c_str(), 0604);
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, err);
    OutputFile out(sys);
    ASSERT_FALSE(out.Open(folder / "logon.ans"));
    ASSERT_FALSE(out.Write("new", 3));
    // Listed between the write and the commit, the only time the named temporary can be seen here.
    const std::string listing = folder.Listing();
    EXPECT_EQ(listing.rfind(".#logon.ans", 0), 0u) << listing;
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
    EXPECT_EQ(PermissionBits(folder / "logon.ans"), 0604u);
    EXPECT_EQ(folder.Listing(), "logon.ans ");
  }
}

TEST(ReplaceByRename, EndSignalsRemoveTheNamedTemporary) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    // The child first puts the signal back to its default, since it may have inherited another
    // disposition, and an ignored signal would not end it.
    const int status = InChild([&] {
      ::signal(sig, SIG_DFL);
      FaultSys sys;
      sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
      OutputFile out(sys);
      // Exit 1 means the file could not be written, and exit 2 that the child outlived the signal.
      // Commit is never reached, so the old screen must still be there.
      if (out.Open(folder / "logon.ans") || out.Write("new", 3)) ::_exit(1);
      ::raise(sig);
      ::_exit(2);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen());
    EXPECT_EQ(folder.Listing(), "logon.ans ") << sig;
  }
}

}  // namespace
}  // namespace yg
