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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "files/journal.h"
#include "files/journal_recovery.h"
#include "files/output_file.h"
#include "runtime/failure.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/planted_journal.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultsOnFile;
using testing::FaultSys;
using testing::HeadFor;
using testing::HeldLock;
using testing::InChild;
using testing::InFolder;
using testing::JournalIn;
using testing::JournalsIn;
using testing::OldScreen;
using testing::Opening;
using testing::PermissionBits;
using testing::PlantJournal;
using testing::PlantMark;
using testing::ReadBytes;
using testing::ScratchIn;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteInPlaceBoard;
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
  TempFolder board;
  InFolder in(board.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  ::chmod(logon.c_str(), 0640);
  FaultsOnFile sys(logon);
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
  EXPECT_EQ(board.Listing(), "") << "the journal goes once the old bytes are back";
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
// that the file is damaged and where its old bytes are, a copy of them under
// a name of their own beside the journal, which then goes.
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
  // The journal, and the copy beside it, lie in the current directory, or where
  // that takes no new file, in the scratch folder.
  for (const bool inTheBoard : {true, false}) {
    for (const DamageCase& c : cases) {
      TempFolder folder;
      TempFolder scratch;
      TempFolder board;
      ScratchIn in(scratch.path());
      InFolder at(board.path());
      const TempFolder& kept = inTheBoard ? board : scratch;
      const std::string logon = folder / "logon.ans";
      WriteBytes(logon, OldScreen());
      FaultsOnFile sys(logon);
      sys.FailOpen(Opening::kUnnamed, 1, EACCES);
      if (!inTheBoard) sys.FailOpen(Opening::kCreate, 1, EACCES);
      c.arrange(sys);
      OutputFile out(sys);
      const std::string screen(c.newSize, 'n');
      const auto fault = WriteWholeFile(out, logon, screen);
      ASSERT_TRUE(fault) << c.what;
      EXPECT_EQ(fault->err, c.reported) << c.what;
      EXPECT_TRUE(fault->damaged) << c.what;
      EXPECT_FALSE(fault->oldBytesInJournal) << c.what;
      const std::string copy = fault->oldBytesAt;
      EXPECT_EQ(copy.rfind(kept / "yulegram-old-logon.ans-", 0), 0u) << c.what << ": " << copy;
      EXPECT_EQ(ReadBytes(copy), OldScreen()) << c.what;
      EXPECT_EQ(PermissionBits(copy), 0600u) << c.what;
      EXPECT_EQ(HostFaultText(*fault), HostErrorText(c.reported) + "; " + logon +
                                           " is damaged, its old bytes are in " + copy)
          << c.what;
      EXPECT_EQ(kept.Listing(), copy.substr(kept.path().size() + 1) + " ") << c.what;
      EXPECT_EQ((inTheBoard ? scratch : board).Listing(), "") << c.what;
      EXPECT_EQ(folder.Listing(), "logon.ans ") << c.what;
    }
  }
}

// A host where another file takes the first name tried for the copy of a
// damaged file's old bytes.
class CopyNameTakenFirst : public FaultsOnFile {
 public:
  using FaultsOnFile::FaultsOnFile;
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    if (std::string_view(name).starts_with("yulegram-old-") && taken.empty()) {
      taken = name;
      const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      (void)::write(fd, "theirs", 6);
      ::close(fd);
    }
    return FaultsOnFile::Open(folder, name, flags, mode);
  }
  std::string taken;
};

TEST(WriteInPlace, TheOldBytesOfADamagedFileTakeAnotherNameWhenTheirsIsTaken) {
  TempFolder folder;
  TempFolder board;
  InFolder in(board.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  CopyNameTakenFirst sys(logon);
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailAt(Call::kPwrite, 1, EIO);
  sys.FailAt(Call::kPwrite, 2, EIO);
  OutputFile out(sys);
  const auto fault = WriteWholeFile(out, logon, std::string(40000, 'n'));
  ASSERT_TRUE(fault);
  ASSERT_FALSE(sys.taken.empty());
  EXPECT_TRUE(fault->damaged);
  EXPECT_NE(fault->oldBytesAt, board / sys.taken);
  EXPECT_EQ(ReadBytes(fault->oldBytesAt), OldScreen());
  EXPECT_EQ(ReadBytes(board / sys.taken), "theirs");
}

TEST_F(WriteInPlaceBoard, ADamagedFileWhoseOldBytesFindNoCopyKeepsTheJournalForTheNextRun) {
  WriteBytes(logon, OldScreen());
  FaultsOnFile sys(logon);
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailAt(Call::kPwrite, 1, EIO);
  sys.FailAt(Call::kPwrite, 2, EIO);
  sys.FailOpen(Opening::kCreate, 2, ENOSPC);  // the copy: the journal was the first
  OutputFile out(sys);
  const auto fault = WriteWholeFile(out, logon, std::string(40000, 'n'));
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->damaged);
  EXPECT_TRUE(fault->oldBytesInJournal);
  const std::string journal = fault->oldBytesAt;
  EXPECT_EQ(board.Listing(), journal.substr(board.path().size() + 1) + " ");
  EXPECT_EQ(journal.rfind(board / ".yulegram-journal-", 0), 0u) << journal;
  EXPECT_EQ(HostFaultText(*fault), "Input/output error; " + logon +
                                       " is damaged, its old bytes are kept in " + journal +
                                       ", from which the next run puts them back");
  EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(logon), OldScreen());
  EXPECT_EQ(board.Listing(), "");
  EXPECT_EQ(scratch.Listing(), "");
}

// A host whose disk fills while the copy of a damaged file's old bytes is
// written, after its first block.
class CopyOfOldBytesFills : public FaultsOnFile {
 public:
  using FaultsOnFile::FaultsOnFile;
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    const int fd = FaultsOnFile::Open(folder, name, flags, mode);
    if (fd >= 0 && std::string_view(name).starts_with("yulegram-old-")) copy_ = fd;
    return fd;
  }
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    if (fd == copy_ && offset > 0) {
      errno = ENOSPC;
      return -1;
    }
    return FaultsOnFile::Pwrite(fd, buf, count, offset);
  }

 private:
  int copy_ = -1;
};

// A copy that cannot be made whole is no copy: none is left half made, and
// the journal keeps the old bytes.
TEST_F(WriteInPlaceBoard, AnOldBytesCopyThatCannotBeMadeWholeLeavesNoPartOfIt) {
  WriteBytes(logon, std::string(600 * 1024, 'o'));
  CopyOfOldBytesFills sys(logon);
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  sys.FailAt(Call::kPwrite, 1, EIO);
  sys.FailAt(Call::kPwrite, 2, EIO);
  OutputFile out(sys);
  const auto fault = WriteWholeFile(out, logon, std::string(40000, 'n'));
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->damaged);
  EXPECT_TRUE(fault->oldBytesInJournal);
  EXPECT_EQ(board.Listing().find("yulegram-old-"), std::string::npos) << board.Listing();
  EXPECT_EQ(scratch.Listing(), "");
  EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(logon), std::string(600 * 1024, 'o'));
}

TEST(WriteInPlace, WithNowhereToKeepTheOldBytesMovesNothing) {
  // Unnamed files: 1 the temporary beside the target (refused: in place),
  // then the scratch file for the new bytes, tried in TMPDIR, /var/tmp and
  // /tmp. The journal is tried in the current directory, TMPDIR, /var/tmp, /tmp.
  struct Case {
    const char* what;
    void (*arrange)(FaultSys&);
    bool atOpen;
  } cases[] = {
      {"no scratch file for the new bytes",
       [](FaultSys& sys) {
         for (int nth = 2; nth <= 4; ++nth) sys.FailOpen(Opening::kUnnamed, nth, EACCES);
       },
       true},
      {"no place takes a journal",
       [](FaultSys& sys) {
         for (int nth = 1; nth <= 4; ++nth) sys.FailOpen(Opening::kCreate, nth, EACCES);
       },
       false},
      {"no place has room for the old bytes",
       [](FaultSys& sys) { sys.FailFrom(Call::kFallocate, 1, ENOSPC); }, false},
      {"no place has locks", [](FaultSys& sys) { sys.FailFrom(Call::kFlock, 1, ENOLCK); }, false},
      {"the old bytes do not all go in",
       [](FaultSys& sys) {
         sys.FailAt(Call::kFallocate, 1, EOPNOTSUPP);
         sys.FailAt(Call::kPwrite, 2, ENOSPC);  // the first of the old bytes, after the head
       },
       false},
      {"the journal cannot be synced", [](FaultSys& sys) { sys.FailAt(Call::kFsync, 1, EIO); },
       false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    TempFolder scratch;
    TempFolder board;
    ScratchIn in(scratch.path());
    InFolder at(board.path());
    WriteBytes(folder / "logon.ans", OldScreen());
    FaultSys sys;
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);
    c.arrange(sys);
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    std::optional<HostFault> fault = out.Open(folder / "logon.ans");
    EXPECT_EQ(fault.has_value(), c.atOpen) << c.what;
    if (!fault) {
      ASSERT_FALSE(out.Write("new", 3));
      fault = out.Commit();
    }
    ASSERT_TRUE(fault) << c.what;
    EXPECT_EQ(fault->err, kNoRoomForOldBytes) << c.what;
    EXPECT_EQ(HostErrorText(fault->err),
              "Nowhere to keep the old bytes (the current directory, TMPDIR, /var/tmp)");
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), OldScreen()) << c.what;
    EXPECT_EQ(folder.Listing(), "logon.ans ") << c.what;
    EXPECT_EQ(board.Listing(), "") << c.what;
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
      TempFolder board;
      ScratchIn in(scratch.path());
      InFolder at(board.path());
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
          << "a named scratch file for the new bytes, and the journal";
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

TEST(WriteInPlace, AnotherUsersLockOnTheFileStopsNothing) {
  // Any user who may read the file can take its lock, shared or exclusive,
  // and the lock of a byte range too: none of them is asked for.
  TempFolder folder;
  TempFolder board;
  InFolder at(board.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  const int holder = ::open(logon.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  struct flock range {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &range), 0);
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(50));
  EXPECT_FALSE(WriteWholeFile(out, logon, "new"));
  EXPECT_EQ(ReadBytes(logon), "new");
  ::close(holder);
}

TEST_F(WriteInPlaceBoard, OneOfTheRunnersWritersAtATime) {
  WriteBytes(logon, OldScreen());
  // Another writer's live journal names the file for longer than the run waits.
  Journal other(RealSys());
  ASSERT_FALSE(other.Create(HeadFor(logon, OldScreen(), "new")));
  const std::string listed = board.Listing();
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(50));
  const auto fault = WriteWholeFile(out, logon, "new");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, kLockedOut);
  EXPECT_EQ(ErrorFor(fault->op, fault->err), kPermissionDenied);
  EXPECT_EQ(HostErrorText(fault->err), "Locked by another process");
  EXPECT_EQ(ReadBytes(logon), OldScreen());
  EXPECT_EQ(board.Listing(), listed) << "the other writer's journal alone";

  // Let go within the wait, the file is written.
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.Remove();
  });
  FaultSys later;
  later.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile again(later, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(10000));
  EXPECT_FALSE(WriteWholeFile(again, logon, "new"));
  ending.join();
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(board.Listing(), "");
}

TEST_F(WriteInPlaceBoard, OnlyTheRunnersLiveJournalsOfTheSameFileHoldAWriterUp) {
  WriteBytes(logon, OldScreen());
  WriteBytes(folder / "other.ans", "other");
  Journal unrelated(RealSys());
  ASSERT_FALSE(unrelated.Create(HeadFor(folder / "other.ans", "other", "new")));
  // Another user's file named as a journal of this one, and locked.
  std::optional<HeldLock> theirs;
  if (::geteuid() == 0) {
    PlantJournal(JournalIn(board.path()), HeadFor(logon, OldScreen(), "new"), OldScreen());
    ASSERT_EQ(::chown(JournalIn(board.path()).c_str(), 65534, 65534), 0);
    theirs.emplace(JournalIn(board.path()));
  }
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(50));
  EXPECT_FALSE(WriteWholeFile(out, logon, "new"));
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(ReadBytes(folder / "other.ans"), "other");
}

TEST(WriteInPlace, TheWaitForAnotherWriterIsSpacedInMilliseconds) {
  TempFolder folder;
  TempFolder scratch;
  TempFolder board;
  ScratchIn in(scratch.path());
  InFolder at(board.path());
  WriteBytes(folder / "logon.ans", OldScreen());
  Journal other(RealSys());
  ASSERT_FALSE(other.Create(HeadFor(folder / "logon.ans", OldScreen(), "new")));
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  const auto wait = std::chrono::milliseconds(300);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, wait);
  const auto start = std::chrono::steady_clock::now();
  const auto fault = WriteWholeFile(out, folder / "logon.ans", "new");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, kLockedOut);
  EXPECT_GE(waited, wait);
  // Pauses of 1 ms doubling up to 50 ms: a dozen tries, not a loop that
  // spins; each try looks through the places a journal may lie.
  const int places = 4;
  EXPECT_LE(sys.count(Call::kListDirectory), 40 * places);
  EXPECT_GE(sys.count(Call::kListDirectory), 3 * places) << "tried again while it waited";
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

// A host that pauses before its nth step (a call that changes a file) until
// the test lets it go on, telling the test through a pipe.
class PausedAtStep : public FaultSys {
 public:
  PausedAtStep(int step, int tell, int wait) : step_(step), tell_(tell), wait_(wait) {}
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    Step();
    return FaultSys::Pwrite(fd, buf, count, offset);
  }
  int Fsync(int fd) override {
    Step();
    return FaultSys::Fsync(fd);
  }
  int Fallocate(int fd, off_t offset, off_t length) override {
    Step();
    return FaultSys::Fallocate(fd, offset, length);
  }
  int Ftruncate(int fd, off_t length) override {
    Step();
    return FaultSys::Ftruncate(fd, length);
  }

 private:
  void Step() {
    if (++taken_ != step_) return;
    char byte = 'p';
    if (::write(tell_, &byte, 1) != 1 || ::read(wait_, &byte, 1) != 1) ::_exit(3);
  }
  int step_;
  int tell_;
  int wait_;
  int taken_ = 0;
};

TEST(WriteInPlace, ALiveWritersJournalIsNotTakenByAnotherRunsRecovery) {
  // The writer paused before each of its steps in turn: another run puts
  // nothing right meanwhile, and the writer ends with the new bytes.
  const std::string screen(600 * 1024, 'n');
  for (int step = 1;; ++step) {
    TempFolder folder;
    TempFolder scratch;
    TempFolder board;
    ScratchIn in(scratch.path());
    InFolder at(board.path());
    const std::string logon = folder / "logon.ans";
    WriteBytes(logon, std::string(500 * 1024, 'o'));
    int told[2];
    int go[2];
    ASSERT_EQ(::pipe(told), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
      ::close(told[0]);
      PausedAtStep sys(step, told[1], go[0]);
      sys.FailOpen(Opening::kUnnamed, 1, EACCES);
      OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
      ::_exit(WriteWholeFile(out, logon, screen) ? 1 : 0);
    }
    ::close(told[1]);
    char byte = 0;
    const bool paused = ::read(told[0], &byte, 1) == 1;
    if (paused) {
      const std::string before = ReadBytes(logon);
      const std::string listed = board.Listing();
      EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{}) << step;
      EXPECT_EQ(ReadBytes(logon), before) << step;
      EXPECT_EQ(board.Listing(), listed) << step;
      EXPECT_EQ(::write(go[1], "g", 1), 1);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(told[0]);
    ::close(go[0]);
    ::close(go[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << step << ": " << status;
    EXPECT_EQ(ReadBytes(logon), screen) << step;
    EXPECT_EQ(board.Listing(), "") << step;
    if (!paused) break;
  }
}

// A host where another writer of the runner's makes its journal for the same
// file in the moment after this writer's own.
class RivalJournalAtCreate : public FaultSys {
 public:
  explicit RivalJournalAtCreate(std::string file) : file_(std::move(file)) {}
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    const int fd = FaultSys::Open(folder, name, flags, mode);
    if ((flags & O_CREAT) != 0 && IsJournalName(name) && !rival.exists()) {
      if (rival.Create(HeadFor(file_, OldScreen(), "theirs"))) ADD_FAILURE() << "no rival";
    }
    return fd;
  }
  Journal rival{RealSys()};

 private:
  std::string file_;
};

TEST_F(WriteInPlaceBoard, AWriterWhoseJournalCameWithAnothersStepsBack) {
  WriteBytes(logon, OldScreen());
  RivalJournalAtCreate sys(logon);
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly, std::chrono::milliseconds(50));
  const auto fault = WriteWholeFile(out, logon, "new");
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->err, kLockedOut);
  EXPECT_EQ(ReadBytes(logon), OldScreen());
  EXPECT_EQ(JournalsIn(board).size(), 1u) << "the rival's alone";
}

// A host where another writer ends, and changes the file's size, in the
// moment before this writer's journal is made; the writer is then killed
// before it writes the file.
class GrowsAtCreateThenKilled : public FaultsOnFile {
 public:
  using FaultsOnFile::FaultsOnFile;
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    if ((flags & O_CREAT) != 0 && IsJournalName(name) && !grown_) {
      grown_ = true;
      std::ofstream(file_, std::ios::binary | std::ios::app) << "and a tail";
    }
    return FaultsOnFile::Open(folder, name, flags, mode);
  }
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    if (OnFile(fd)) ::raise(SIGKILL);
    return FaultsOnFile::Pwrite(fd, buf, count, offset);
  }
  std::string file_;

 private:
  bool grown_ = false;
};

TEST_F(WriteInPlaceBoard, TheJournalKeepsTheSizeTheFileHasOnceAnotherWriterEnded) {
  WriteBytes(logon, OldScreen());
  const int status = InChild([&] {
    GrowsAtCreateThenKilled sys(logon);
    sys.file_ = logon;
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);
    sys.FailAt(testing::Call::kFallocate, 1, EOPNOTSUPP);
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    (void)WriteWholeFile(out, logon, std::string(40000, 'n'));
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(logon), OldScreen() + "and a tail");
}

TEST_F(WriteInPlaceBoard, ADeadRunsJournalOfTheFileIsPutRightBeforeItIsWritten) {
  // Left as it is, it would later put that run's old bytes over the new ones.
  WriteBytes(logon, "part-written");
  PlantMark(scratch.path());
  PlantJournal(JournalIn(scratch.path()), HeadFor(logon, OldScreen(), "theirs"), OldScreen());
  FaultSys sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  EXPECT_FALSE(WriteWholeFile(out, logon, "new"));
  EXPECT_EQ(ReadBytes(logon), "new");
  // The dead run's mark goes with the next start's look.
  EXPECT_EQ(scratch.Listing(), JournalsMarkName(::geteuid()) + " ");
  EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(logon), "new");
  EXPECT_EQ(scratch.Listing(), "");
}

// A host where another run takes a new journal's name for a dead one's in the
// moment before the writer locks it: removes it, and a file of its own comes
// under that name.
class JournalNameTakenAtLock : public FaultSys {
 public:
  int Flock(int fd, int operation) override {
    char self[64];
    char path[4096];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(self, path, sizeof path - 1);
    if (n > 0 && taken.empty()) {
      path[n] = '\0';
      const std::string name = path;
      if (IsJournalName(name.substr(name.rfind('/') + 1))) {
        taken = name;
        ::unlink(path);
        WriteBytes(taken, "another run's");
      }
    }
    return FaultSys::Flock(fd, operation);
  }
  std::string taken;
};

TEST_F(WriteInPlaceBoard, AJournalWhoseNameWasTakenBeforeItsLockGetsAnother) {
  WriteBytes(logon, OldScreen());
  JournalNameTakenAtLock sys;
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  EXPECT_FALSE(WriteWholeFile(out, logon, "new"));
  EXPECT_EQ(ReadBytes(logon), "new");
  ASSERT_FALSE(sys.taken.empty());
  EXPECT_EQ(ReadBytes(sys.taken), "another run's");
}

// A host that notes, in order, the syncs and the writes of the file itself,
// of the journal, and of the journal's folder.
class SyncOrder : public FaultsOnFile {
 public:
  using FaultsOnFile::FaultsOnFile;
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    if (OnFile(fd)) seen.push_back("write the file");
    return FaultsOnFile::Pwrite(fd, buf, count, offset);
  }
  int Fsync(int fd) override {
    struct stat st {};
    ::fstat(fd, &st);
    seen.push_back(OnFile(fd)            ? "sync the file"
                   : S_ISDIR(st.st_mode) ? "sync a folder"
                                         : "sync the journal");
    return FaultsOnFile::Fsync(fd);
  }
  std::vector<std::string> seen;
};

TEST(WriteInPlace, TheJournalAndItsNameAreOnTheDiskBeforeTheFileIsWritten) {
  TempFolder folder;
  TempFolder board;
  InFolder at(board.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, OldScreen());
  SyncOrder sys(logon);
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  ASSERT_FALSE(WriteWholeFile(out, logon, "new"));
  // The journal's removal is synced too: lost to a power cut, it would put
  // the old bytes back over newer ones.
  EXPECT_EQ(sys.seen,
            (std::vector<std::string>{"sync the journal", "sync a folder", "write the file",
                                      "sync the file", "sync a folder"}));
}

}  // namespace
}  // namespace yg
