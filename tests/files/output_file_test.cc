#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/failure.h"
#include "support/fault_sys.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::Opening;
using testing::PermissionBits;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::string Old() {
  return std::string(3000, 'o') + "end of the old screen";
}

std::optional<HostFault> WriteWhole(OutputFile& out, const std::string& name,
                                    const std::string& bytes) {
  if (auto fault = out.Open(name)) return fault;
  if (auto fault = out.Write(bytes.data(), bytes.size())) return fault;
  return out.Commit();
}

// The unnamed temporary is refused, as a folder that is not ours refuses it:
// the file is written in place.
struct InPlaceCase {
  const char* what;
  std::size_t newSize;
  Call call;
  int nth;
  int err;  // 0: the nth pwrite is short and the next one fails with ENOSPC
  int reported;
  bool halfReserved = false;  // the nth fallocate grows the file half-way before it fails

  friend void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.what; }
};

class InPlaceFailures : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceFailures, PutTheOldBytesBack) {
  const InPlaceCase& c = GetParam();
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, Old());
  ::chmod(logon.c_str(), 0640);
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  if (c.halfReserved) {
    sys.HalfFallocateAt(c.nth, c.err);
  } else if (c.err == 0) {
    sys.ShortPwriteAt(c.nth);
    sys.FailAt(Call::kPwrite, c.nth + 1, ENOSPC);
  } else {
    sys.FailAt(c.call, c.nth, c.err);
  }
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  ASSERT_FALSE(out.Open(logon));
  EXPECT_TRUE(out.writesInPlace());
  const std::string screen(c.newSize, 'n');
  ASSERT_FALSE(out.Write(screen.data(), screen.size()));
  EXPECT_EQ(ReadBytes(logon), Old()) << "nothing moves before the commit";
  const auto fault = out.Commit();
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, c.reported);
  EXPECT_EQ(ReadBytes(logon), Old());
  EXPECT_EQ(PermissionBits(logon), 0640u);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

INSTANTIATE_TEST_SUITE_P(
    OutputFile, InPlaceFailures,
    ::testing::Values(InPlaceCase{"no room reserved", 40000, Call::kFallocate, 1, ENOSPC, ENOSPC},
                      InPlaceCase{"half the room reserved", 40000, Call::kFallocate, 1, ENOSPC,
                                  ENOSPC, true},
                      InPlaceCase{"over quota", 40000, Call::kFallocate, 1, EDQUOT, EDQUOT},
                      InPlaceCase{"part written", 40000, Call::kPwrite, 1, 0, ENOSPC},
                      InPlaceCase{"write fault", 40000, Call::kPwrite, 1, EIO, EIO},
                      InPlaceCase{"shorter, not cut", 10, Call::kFtruncate, 1, EIO, EIO},
                      InPlaceCase{"sync fault", 40000, Call::kFsync, 1, EIO, EIO},
                      InPlaceCase{"old unreadable", 40000, Call::kPread, 1, EIO, EIO}),
    [](const ::testing::TestParamInfo<InPlaceCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p)
        name += *p == ' ' || *p == ',' ? '_' : *p;
      return name;
    });

// Sets TMPDIR for a test's life, so that the places the scratch files may go
// are known: TMPDIR, /var/tmp, /tmp.
class ScratchIn {
 public:
  explicit ScratchIn(const std::string& folder) {
    const char* old = ::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScratchIn() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(OutputFile, InPlaceWithNowhereToKeepTheOldBytesMovesNothing) {
  // Unnamed files: 1 the temporary beside the target (refused: in place),
  // then the scratch files, each tried in TMPDIR, /var/tmp and /tmp: first for
  // the new bytes at the open, then for the old ones at the commit.
  struct Case {
    const char* what;
    int firstRefused;
    bool atOpen;
  } cases[] = {{"none for the new bytes", 2, true}, {"none for the old bytes", 3, false}};
  for (const Case& c : cases) {
    TempFolder folder;
    TempFolder scratch;
    ScratchIn in(scratch.path());
    WriteBytes(folder / "logon.ans", Old());
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);
    for (int nth = c.firstRefused; nth < c.firstRefused + 3; ++nth) {
      sys.FailOpen(Opening::kUnnamed, nth, EACCES);
    }
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    std::optional<HostFault> fault = out.Open(folder / "logon.ans");
    EXPECT_EQ(fault.has_value(), c.atOpen) << c.what;
    if (!fault) {
      ASSERT_FALSE(out.Write("new", 3));
      fault = out.Commit();
    }
    ASSERT_TRUE(fault) << c.what;
    EXPECT_EQ(fault->err, kNoRoomForOldBytes) << c.what;
    EXPECT_EQ(HostErrorText(fault->err), "Nowhere to keep the old bytes (TMPDIR, /var/tmp)");
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), Old()) << c.what;
    EXPECT_EQ(folder.Listing(), "logon.ans ") << c.what;
    EXPECT_EQ(scratch.Listing(), "") << c.what;
  }
}

TEST(OutputFile, InPlaceTheOldBytesWaitInAScratchFileThatCanBeNamedToo) {
  // Where no place takes an unnamed file, the scratch file is named and gone
  // at once; the new bytes still land whole.
  TempFolder folder;
  TempFolder scratch;
  ScratchIn in(scratch.path());
  WriteBytes(folder / "logon.ans", Old());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  for (int nth = 2; nth <= 3; ++nth) sys.FailOpen(Opening::kUnnamed, nth, EOPNOTSUPP);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  const std::string screen(300000, 'n');
  EXPECT_FALSE(WriteWhole(out, folder / "logon.ans", screen));
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), screen);
  EXPECT_EQ(scratch.Listing(), "");
  EXPECT_EQ(sys.count(Opening::kCreate), 2) << "named scratch files for the new and the old bytes";
}

TEST(OutputFile, InPlaceOneWriterAtATime) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", Old());
  // Another writer holds the file's lock for longer than the run waits.
  const int holder = ::open((folder / "logon.ans").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(50));
  const auto fault = WriteWhole(out, folder / "logon.ans", "new");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, kLockedOut);
  EXPECT_EQ(ErrorFor(fault->op, fault->err), kPermissionDenied);
  EXPECT_EQ(HostErrorText(fault->err), "Locked by another process");
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), Old());
  ::close(holder);

  // Let go within the wait, the file is written; where the file system has
  // no locks, it is written as it would be without them.
  for (int err : {EWOULDBLOCK, ENOLCK}) {
    FaultSys busy;
    busy.FailOpen(Opening::kUnnamed, 1, EACCES);
    busy.FailAt(Call::kFlock, 1, err);
    OutputFile again(busy, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(5000));
    EXPECT_FALSE(WriteWhole(again, folder / "logon.ans", "new")) << err;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new") << err;
    WriteBytes(folder / "logon.ans", Old());
  }
}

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
    WriteBytes(logon, Old());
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

TEST(OutputFile, ALiveTemporaryIsLockedByItsWriter) {
  for (bool unnamed : {true, false}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", Old());
    FaultSys sys;
    if (!unnamed) sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
    OutputFile out(sys);
    ASSERT_FALSE(out.Open(folder / "logon.ans"));
    ASSERT_FALSE(out.Write("new", 3));
    if (!unnamed) {
      const std::string listing = folder.Listing();
      const std::string temp = folder / listing.substr(0, listing.find(' '));
      const int other = ::open(temp.c_str(), O_RDONLY);
      ASSERT_GE(other, 0) << listing;
      EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "another run could take it";
      EXPECT_EQ(errno, EWOULDBLOCK);
      ::close(other);
    }
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
  }
}

TEST(OutputFile, ALiveTemporaryIsNoLeftover) {
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, Old());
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

TEST(OutputFile, ATemporaryASweepHoldsIsLeftToIt) {
  // A sweep that took the new name for a leftover holds its lock before the
  // writer can: the writer takes another name, and the sweep removes the first.
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, Old());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
  sys.FailAt(Call::kFlock, 1, EWOULDBLOCK);
  OutputFile out(sys);
  EXPECT_FALSE(WriteWhole(out, logon, "new"));
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(sys.count(Opening::kCreate), 2);
  const std::string listing = folder.Listing();
  EXPECT_EQ(listing.rfind(".logon.ans.", 0), 0u) << listing;
  RemoveLeftoverTemporaries(RealSys(), logon);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

TEST(OutputFile, InPlaceWithoutReservationStillWrites) {
  for (std::size_t size : {std::size_t{40000}, std::size_t{10}, std::size_t{0}}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", Old());
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, EPERM);
    sys.FailAt(Call::kFallocate, 1, EOPNOTSUPP);  // a file system that cannot reserve
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    const std::string screen(size, 'n');
    EXPECT_FALSE(WriteWhole(out, folder / "logon.ans", screen));
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), screen);
    EXPECT_EQ(folder.Listing(), "logon.ans ");
  }
}

TEST(OutputFile, InPlaceNeedsToReadTheOldBytes) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", Old());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailOpen(Opening::kWrite, 2, EACCES);  // write-only for us: the in-place open after the test
  OutputFile out(sys);
  const auto fault = out.Open(folder / "logon.ans");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, EACCES);
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), Old());
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// A host where an end signal arrives in the middle of the in-place write.
class SignalMidWrite : public FaultSys {
 public:
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    const ssize_t n = FaultSys::Pwrite(fd, buf, count - count / 2, offset);
    ::raise(SIGTERM);
    return n;
  }
};

TEST(OutputFile, AnEndSignalWaitsForTheInPlaceWrite) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", Old());
  const std::string screen(40000, 'n');
  const int status = InChild([&] {
    ::signal(SIGTERM, SIG_DFL);
    SignalMidWrite sys;
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);
    OutputFile out(sys);
    if (out.Open(folder / "logon.ans") || out.Write(screen.data(), screen.size())) ::_exit(1);
    (void)out.Commit();
    ::_exit(2);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(ReadBytes(folder / "logon.ans") == screen) << "a mix of old and new was left";
}

// Records the syncs and the renames in order, and what each sync was of.
class SyncLog : public FaultSys {
 public:
  int Fsync(int fd) override {
    struct stat st {};
    ::fstat(fd, &st);
    steps.push_back(S_ISDIR(st.st_mode) ? "sync folder " + std::to_string(st.st_ino) : "sync file");
    return FaultSys::Fsync(fd);
  }
  int Rename(int fromFolder, const char* from, int toFolder, const char* to) override {
    steps.push_back("rename");
    return FaultSys::Rename(fromFolder, from, toFolder, to);
  }
  std::vector<std::string> steps;
};

TEST(OutputFile, TheFileIsSyncedBeforeTheRenameAndItsFolderAfter) {
  TempFolder folder;
  ::mkdir((folder / "board").c_str(), 0755);
  struct stat board {};
  ASSERT_EQ(::stat((folder / "board").c_str(), &board), 0);
  const std::string syncBoard = "sync folder " + std::to_string(board.st_ino);
  for (bool replacing : {true, false}) {
    if (replacing)
      WriteBytes(folder / "board/logon.ans", Old());
    else
      ::unlink((folder / "board/logon.ans").c_str());
    SyncLog sys;
    OutputFile out(sys);
    EXPECT_FALSE(WriteWhole(out, folder / "board/logon.ans", "new"));
    EXPECT_EQ(sys.steps, (std::vector<std::string>{"sync file", "rename", syncBoard})) << replacing;
    EXPECT_EQ(ReadBytes(folder / "board/logon.ans"), "new");
  }
  // Where only the swap has to hold, nothing is synced.
  SyncLog sys;
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  EXPECT_FALSE(WriteWhole(out, folder / "board/logon.ans", "again"));
  EXPECT_EQ(sys.steps, std::vector<std::string>{"rename"});
}

TEST(OutputFile, AFileWritableByAnyoneIsNoReadOnlyFile) {
  // Only a file without any write bit counts as read-only; the group's or the
  // others' bit alone is enough for the owner (here root) to replace it.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to open a file its owner may not write";
  for (mode_t bits : {0460, 0406, 0444}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", Old());
    ::chmod((folder / "logon.ans").c_str(), bits);
    OutputFile out(RealSys());
    const std::optional<HostFault> fault = WriteWhole(out, folder / "logon.ans", "new");
    if (bits == 0444) {
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->err, EACCES);
      EXPECT_EQ(ReadBytes(folder / "logon.ans"), Old());
    } else {
      EXPECT_FALSE(fault) << std::oct << bits;
      EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new") << std::oct << bits;
      EXPECT_EQ(PermissionBits(folder / "logon.ans"), bits);
    }
  }
}

TEST(OutputFile, TheTemporaryHasNoNameUntilTheRename) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", Old());
  const int status = InChild([&] {
    OutputFile out(RealSys());
    if (out.Open(folder / "logon.ans") || out.Write("new", 3)) ::_exit(1);
    if (folder.Listing() != "logon.ans ") ::_exit(2);
    ::raise(SIGKILL);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), Old());
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

// Without /proc (a chroot that has none) the unnamed temporary is named through
// its handle instead, which Linux allows before 6.10 only with root's
// CAP_DAC_READ_SEARCH.
TEST(OutputFile, WithoutProcTheTemporaryIsNamedThroughItsHandle) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to link a handle on every Linux";
  TempFolder folder;
  WriteBytes(folder / "logon.ans", Old());
  ::chmod((folder / "logon.ans").c_str(), 0604);
  FaultSys sys;
  sys.FailAt(Call::kLinkat, 1, ENOENT);  // the handle's name under /proc/self/fd
  OutputFile out(sys);
  EXPECT_FALSE(WriteWhole(out, folder / "logon.ans", "new"));
  EXPECT_EQ(sys.count(Call::kLinkat), 2);
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
  EXPECT_EQ(PermissionBits(folder / "logon.ans"), 0604u);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

TEST(OutputFile, NamedTemporaryWhereNoneCanBeUnnamed) {
  for (int err : {EOPNOTSUPP, EISDIR, EINVAL}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", Old());
    ::chmod((folder / "logon.ans").c_str(), 0604);
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, err);
    OutputFile out(sys);
    ASSERT_FALSE(out.Open(folder / "logon.ans"));
    ASSERT_FALSE(out.Write("new", 3));
    const std::string listing = folder.Listing();
    EXPECT_EQ(listing.rfind(".logon.ans.", 0), 0u) << listing;
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new");
    EXPECT_EQ(PermissionBits(folder / "logon.ans"), 0604u);
    EXPECT_EQ(folder.Listing(), "logon.ans ");
  }
}

TEST(OutputFile, EndSignalsRemoveTheNamedTemporary) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", Old());
    const int status = InChild([&] {
      ::signal(sig, SIG_DFL);
      FaultSys sys;
      sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);
      OutputFile out(sys);
      if (out.Open(folder / "logon.ans") || out.Write("new", 3)) ::_exit(1);
      ::raise(sig);
      ::_exit(2);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), Old());
    EXPECT_EQ(folder.Listing(), "logon.ans ") << sig;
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
