#include "files/write_in_place.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "files/output_file.h"
#include "runtime/failure.h"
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
using testing::ScratchIn;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteWholeFile;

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
  WriteBytes(logon, OldScreen());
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
  EXPECT_EQ(ReadBytes(logon), OldScreen()) << "nothing moves before the commit";
  const auto fault = out.Commit();
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, c.reported);
  EXPECT_FALSE(fault->damaged);
  EXPECT_EQ(ReadBytes(logon), OldScreen());
  EXPECT_EQ(PermissionBits(logon), 0640u);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
}

INSTANTIATE_TEST_SUITE_P(
    WriteInPlace, InPlaceFailures,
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

// The write fails, and putting the old bytes back fails too: the fault says
// that the file is damaged and where its old bytes are, under a name of their
// own beside the scratch files.
struct DamageCase {
  const char* what;
  std::size_t newSize;
  void (*arrange)(FaultSys&);
  int reported;
};

TEST(WriteInPlace, AFailedPutBackSaysTheFileIsDamagedAndWhereItsOldBytesAre) {
  const DamageCase cases[] = {
      {"a second write fault", 40000,
       [](FaultSys& sys) {
         sys.FailAt(Call::kPwrite, 1, EIO);
         sys.FailAt(Call::kPwrite, 2, EIO);
       },
       EIO},
      {"no room to put back (copy on write)", 40000,
       [](FaultSys& sys) {
         sys.ShortPwriteAt(1);
         sys.FailAt(Call::kPwrite, 2, ENOSPC);
         sys.FailAt(Call::kPwrite, 3, ENOSPC);
       },
       ENOSPC},
      {"the put-back's sync fails too", 40000,
       [](FaultSys& sys) {
         sys.FailAt(Call::kFsync, 1, EIO);
         sys.FailAt(Call::kFsync, 2, EIO);
       },
       EIO},
      {"shorter, and the old length cannot come back", 10,
       [](FaultSys& sys) { sys.FailFrom(Call::kFtruncate, 1, EIO); }, EIO},
      {"half reserved, and the half cannot go", 40000,
       [](FaultSys& sys) {
         sys.HalfFallocateAt(1, ENOSPC);
         sys.FailAt(Call::kFtruncate, 1, EIO);
       },
       ENOSPC},
  };
  for (const bool unnamedScratch : {true, false}) {
    for (const DamageCase& c : cases) {
      TempFolder folder;
      TempFolder scratch;
      ScratchIn in(scratch.path());
      const std::string logon = folder / "logon.ans";
      WriteBytes(logon, OldScreen());
      FaultSys sys;
      sys.FailOpen(Opening::kUnnamed, 1, EACCES);
      // Where the scratch folder takes no unnamed file, the old bytes are
      // copied to a file of their own.
      if (!unnamedScratch) {
        for (int nth = 2; nth <= 3; ++nth) sys.FailOpen(Opening::kUnnamed, nth, EOPNOTSUPP);
      }
      c.arrange(sys);
      OutputFile out(sys);
      const std::string screen(c.newSize, 'n');
      const auto fault = WriteWholeFile(out, logon, screen);
      ASSERT_TRUE(fault) << c.what;
      EXPECT_EQ(fault->err, c.reported) << c.what;
      EXPECT_TRUE(fault->damaged) << c.what;
      const std::string kept = fault->oldBytesAt;
      EXPECT_EQ(kept.rfind(scratch / "yulegram-old-logon.ans-", 0), 0u) << c.what << ": " << kept;
      EXPECT_EQ(ReadBytes(kept), OldScreen()) << c.what;
      EXPECT_EQ(PermissionBits(kept), 0600u) << c.what;
      EXPECT_EQ(HostFaultText(*fault), HostErrorText(c.reported) + "; " + logon +
                                           " is damaged, its old bytes are in " + kept)
          << c.what;
      EXPECT_EQ(scratch.Listing(), kept.substr(scratch.path().size() + 1) + " ") << c.what;
      EXPECT_EQ(folder.Listing(), "logon.ans ") << c.what;
    }
  }
}

// A host where another file takes the first name tried for the old bytes.
class KeptNameTakenFirst : public FaultSys {
 public:
  int Linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
    if (taken.empty()) {
      taken = to;
      WriteBytes(taken, "theirs");
    }
    return FaultSys::Linkat(fromFolder, from, toFolder, to, flags);
  }
  std::string taken;
};

TEST(WriteInPlace, TheOldBytesOfADamagedFileTakeAnotherNameWhenTheirsIsTaken) {
  TempFolder folder;
  TempFolder scratch;
  ScratchIn in(scratch.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  KeptNameTakenFirst sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailAt(Call::kPwrite, 1, EIO);
  sys.FailAt(Call::kPwrite, 2, EIO);
  OutputFile out(sys);
  const auto fault = WriteWholeFile(out, logon, std::string(40000, 'n'));
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->damaged);
  EXPECT_NE(fault->oldBytesAt, sys.taken);
  EXPECT_EQ(ReadBytes(fault->oldBytesAt), OldScreen());
  EXPECT_EQ(ReadBytes(sys.taken), "theirs");
}

TEST(WriteInPlace, ADamagedFileWhoseOldBytesFindNoNameSaysSo) {
  TempFolder folder;
  TempFolder scratch;
  ScratchIn in(scratch.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailAt(Call::kPwrite, 1, EIO);
  sys.FailAt(Call::kPwrite, 2, EIO);
  sys.FailFrom(Call::kLinkat, 1, ENOSPC);
  sys.FailOpen(Opening::kCreate, 1, ENOSPC);
  OutputFile out(sys);
  const auto fault = WriteWholeFile(out, logon, std::string(40000, 'n'));
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->damaged);
  EXPECT_EQ(fault->oldBytesAt, "");
  EXPECT_EQ(HostFaultText(*fault),
            "Input/output error; " + logon + " is damaged, and its old bytes could not be kept");
  EXPECT_EQ(scratch.Listing(), "");
}

TEST(WriteInPlace, WithNowhereToKeepTheOldBytesMovesNothing) {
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
    WriteBytes(folder / "logon.ans", OldScreen());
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
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen()) << c.what;
    EXPECT_EQ(folder.Listing(), "logon.ans ") << c.what;
    EXPECT_EQ(scratch.Listing(), "") << c.what;
  }
}

// A host where another file takes the first name tried for a named scratch
// file, just before the run does.
class ScratchNameTakenFirst : public FaultSys {
 public:
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    if ((flags & O_CREAT) != 0 && (flags & O_TMPFILE) != O_TMPFILE && taken.empty()) {
      taken = name;
      const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      (void)::write(fd, "theirs", 6);
      ::close(fd);
    }
    return FaultSys::Open(folder, name, flags, mode);
  }
  std::string taken;
};

TEST(WriteInPlace, TheOldBytesWaitInAScratchFileThatCanBeNamedToo) {
  // Where no place takes an unnamed file, whichever way the file system says
  // so, the scratch file is named and gone at once; the new bytes still land
  // whole. A name another file took first gets another.
  for (int err : {EOPNOTSUPP, EISDIR, EINVAL}) {
    for (bool clash : {false, true}) {
      TempFolder folder;
      TempFolder scratch;
      ScratchIn in(scratch.path());
      WriteBytes(folder / "logon.ans", OldScreen());
      ScratchNameTakenFirst clashing;
      FaultSys plain;
      FaultSys& sys = clash ? clashing : plain;
      sys.FailOpen(Opening::kUnnamed, 1, EACCES);
      for (int nth = 2; nth <= 3; ++nth) sys.FailOpen(Opening::kUnnamed, nth, err);
      OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
      const std::string screen(300000, 'n');
      EXPECT_FALSE(WriteWholeFile(out, folder / "logon.ans", screen)) << err << " " << clash;
      EXPECT_EQ(ReadBytes(folder / "logon.ans"), screen) << err << " " << clash;
      EXPECT_EQ(sys.count(Opening::kCreate), clash ? 3 : 2)
          << "named scratch files for the new and the old bytes";
      if (clash) {
        ASSERT_EQ(clashing.taken.rfind(scratch.path() + "/", 0), 0u) << clashing.taken;
        EXPECT_EQ(ReadBytes(clashing.taken), "theirs");
        EXPECT_EQ(scratch.Listing(), clashing.taken.substr(scratch.path().size() + 1) + " ");
      } else {
        EXPECT_EQ(scratch.Listing(), "") << err;
      }
    }
  }
}

TEST(WriteInPlace, OneWriterAtATime) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
  // Another writer holds the file's lock for longer than the run waits.
  const int holder = ::open((folder / "logon.ans").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(50));
  const auto fault = WriteWholeFile(out, folder / "logon.ans", "new");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, kLockedOut);
  EXPECT_EQ(ErrorFor(fault->op, fault->err), kPermissionDenied);
  EXPECT_EQ(HostErrorText(fault->err), "Locked by another process");
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen());
  ::close(holder);

  // Let go within the wait, the file is written; where the file system has
  // no locks, it is written as it would be without them.
  for (int err : {EWOULDBLOCK, ENOLCK}) {
    FaultSys busy;
    busy.FailOpen(Opening::kUnnamed, 1, EACCES);
    busy.FailAt(Call::kFlock, 1, err);
    OutputFile again(busy, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(5000));
    EXPECT_FALSE(WriteWholeFile(again, folder / "logon.ans", "new")) << err;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new") << err;
    WriteBytes(folder / "logon.ans", OldScreen());
  }
}

TEST(WriteInPlace, TheWaitForAnotherWritersLockIsSpacedInMilliseconds) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
  const int holder = ::open((folder / "logon.ans").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  const auto wait = std::chrono::milliseconds(300);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, wait);
  const auto start = std::chrono::steady_clock::now();
  const auto fault = WriteWholeFile(out, folder / "logon.ans", "new");
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(holder);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, kLockedOut);
  EXPECT_GE(waited, wait);
  // Pauses of 1 ms doubling up to 50 ms: a dozen tries, not a loop that spins.
  EXPECT_LE(sys.count(Call::kFlock), 40);
  EXPECT_GE(sys.count(Call::kFlock), 3) << "tried again while it waited";
}

TEST(WriteInPlace, WithoutReservationStillWrites) {
  for (std::size_t size : {std::size_t{40000}, std::size_t{10}, std::size_t{0}}) {
    TempFolder folder;
    WriteBytes(folder / "logon.ans", OldScreen());
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, EPERM);
    sys.FailAt(Call::kFallocate, 1, EOPNOTSUPP);  // a file system that cannot reserve
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    const std::string screen(size, 'n');
    EXPECT_FALSE(WriteWholeFile(out, folder / "logon.ans", screen));
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), screen);
    EXPECT_EQ(folder.Listing(), "logon.ans ");
  }
}

TEST(WriteInPlace, NeedsToReadTheOldBytes) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailOpen(Opening::kWrite, 2, EACCES);  // write-only for us: the in-place open after the test
  OutputFile out(sys);
  const auto fault = out.Open(folder / "logon.ans");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, EACCES);
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen());
}

TEST(WriteInPlace, AFileOverTheFileSizeLimitIsRefusedBeforeAByteMoves) {
  // The old file is over the limit that the run meets: its bytes could not
  // all be kept aside, nor the file written back whole.
  TempFolder folder;
  const std::string logon = folder / "logon.ans";
  const std::string old(20000, 'o');
  WriteBytes(logon, old);
  enum Outcome { kRefused = 10, kOtherFault, kWritten, kBytesMoved };
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // as the program ignores it
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 10000;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    const auto fault = WriteWholeFile(out, logon, "new");
    if (sys.count(Call::kWrite) > 1 || sys.count(Call::kPwrite) > 0) ::_exit(kBytesMoved);
    if (!fault) ::_exit(kWritten);
    ::_exit(fault->err == EFBIG ? kRefused : kOtherFault);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRefused) << status;
  EXPECT_EQ(ReadBytes(logon), old);
  EXPECT_EQ(folder.Listing(), "logon.ans ");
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

TEST(WriteInPlace, AnEndSignalWaitsForTheInPlaceWrite) {
  TempFolder folder;
  WriteBytes(folder / "logon.ans", OldScreen());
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

}  // namespace
}  // namespace yg
