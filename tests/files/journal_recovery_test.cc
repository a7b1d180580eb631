#include "files/journal_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/output_file.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/planted_journal.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::FaultsOnFile;
using testing::FaultSys;
using testing::HeadFor;
using testing::HeldLock;
using testing::InChild;
using testing::InFolder;
using testing::JournalIn;
using testing::JournalsIn;
using testing::Opening;
using testing::PlantJournal;
using testing::PlantMark;
using testing::ReadBytes;
using testing::ScratchIn;
using testing::TempFolder;
using testing::WriteBytes;
using testing::WriteInPlaceBoard;
using testing::WriteWholeFile;

// Old and new screens of a few blocks each, so that a kill can come between
// any two of a write's steps.
std::string OldBytes() {
  std::string bytes(600 * 1024, 'o');
  for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
  return bytes;
}
std::string NewBytes() {
  return std::string(700 * 1024 + 17, 'n');
}

// A host on which the process dies by SIGKILL before its nth step: a call that
// changes a file or a folder.
class KilledAtStep : public FaultSys {
 public:
  explicit KilledAtStep(int step) : step_(step) {}
  int Open(int folder, const char* name, int flags, mode_t mode) override {
    if ((flags & O_CREAT) != 0) Step();
    return FaultSys::Open(folder, name, flags, mode);
  }
  ssize_t Write(int fd, const void* buf, std::size_t count) override {
    Step();
    return FaultSys::Write(fd, buf, count);
  }
  ssize_t Pwrite(int fd, const void* buf, std::size_t count, off_t offset) override {
    Step();
    return FaultSys::Pwrite(fd, buf, count, offset);
  }
  int Fsync(int fd) override {
    Step();
    return FaultSys::Fsync(fd);
  }
  int Ftruncate(int fd, off_t length) override {
    Step();
    return FaultSys::Ftruncate(fd, length);
  }
  int Fallocate(int fd, off_t offset, off_t length) override {
    Step();
    return FaultSys::Fallocate(fd, offset, length);
  }
  int Unlink(int folder, const char* name) override {
    Step();
    return FaultSys::Unlink(folder, name);
  }

 private:
  void Step() {
    if (++taken_ == step_) ::raise(SIGKILL);
  }
  int step_;
  int taken_ = 0;
};

// Writes NewBytes over `logon` in place in a child that SIGKILL ends before
// its nth step: whether it was killed.
bool WriteKilledAt(const std::string& logon, int step, bool boardTakesJournals) {
  const int status = InChild([&] {
    KilledAtStep sys(step);
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);  // a folder that takes no new file
    if (!boardTakesJournals) sys.FailOpen(Opening::kCreate, 1, EACCES);
    OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
    ::_exit(WriteWholeFile(out, logon, NewBytes()) ? 1 : 0);
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ADD_FAILURE() << "the write failed";
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(JournalRecovery, AWriterKilledAfterAnyStepLeavesTheOldFileOrTheNew) {
  for (const bool boardTakesJournals : {true, false}) {
    int torn = 0;
    int step = 1;
    for (;; ++step) {
      TempFolder folder;
      TempFolder scratch;
      TempFolder board;
      ScratchIn in(scratch.path());
      InFolder at(board.path());
      const std::string logon = folder / "logon.ans";
      WriteBytes(logon, OldBytes());
      const bool killed = WriteKilledAt(logon, step, boardTakesJournals);
      const std::string left = ReadBytes(logon);
      if (left != OldBytes() && left != NewBytes()) ++torn;
      // What a killed writer leaves lies where the journals go, the runner's alone.
      const TempFolder& place = boardTakesJournals ? board : scratch;
      for (const std::string& name : JournalsIn(place)) {
        EXPECT_EQ(testing::PermissionBits(place / name), 0600u) << step;
      }
      EXPECT_TRUE(JournalsIn(boardTakesJournals ? scratch : board).empty()) << step;
      EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{}) << step;
      const std::string now = ReadBytes(logon);
      EXPECT_TRUE(now == OldBytes() || now == NewBytes()) << "killed before step " << step;
      EXPECT_EQ(board.Listing(), "") << step;
      EXPECT_EQ(scratch.Listing(), "") << step;
      if (!killed) {
        EXPECT_EQ(now, NewBytes());
        break;
      }
    }
    // Else the steps never met a file part-written, and nothing was tested.
    EXPECT_GT(torn, 0) << "in " << step << " steps";
  }
}

// Kills writers of `logon` before each step in turn until one leaves it part-written.
void TearByAKilledWriter(const std::string& logon) {
  for (int step = 1; step < 100; ++step) {
    WriteBytes(logon, OldBytes());
    (void)WriteKilledAt(logon, step, true);
    const std::string left = ReadBytes(logon);
    if (left != OldBytes() && left != NewBytes()) return;
    (void)PutRightKilledWrites(RealSys());
  }
  ADD_FAILURE() << "no killed writer left the file part-written";
}

TEST(JournalRecovery, APutBackKilledAfterAnyStepIsMadeAgainByTheNextRun) {
  for (int step = 1;; ++step) {
    TempFolder folder;
    TempFolder board;
    TempFolder scratch;
    ScratchIn in(scratch.path());
    InFolder at(board.path());
    const std::string logon = folder / "logon.ans";
    TearByAKilledWriter(logon);
    const int status = InChild([&] {
      KilledAtStep sys(step);
      RecoverKilledWrites(sys, STDOUT_FILENO);
      ::_exit(0);
    });
    EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{}) << step;
    EXPECT_EQ(ReadBytes(logon), OldBytes()) << "the put-back killed before step " << step;
    EXPECT_EQ(board.Listing(), "") << step;
    if (WIFEXITED(status)) break;
  }
}

// A journal a killed run left, by the state it was left in.
TEST(JournalRecovery, AJournalIsPutRightByWhatItHolds) {
  struct Case {
    const char* what;
    std::string journal;  // beside the head's own bytes
    bool unfinished;
    std::string fileBefore;
    std::string fileAfter;
  } cases[] = {
      {"the old bytes all in, the file part-written", OldBytes(), false, "nnnnoooo", OldBytes()},
      {"the old bytes all in, the file not yet touched", OldBytes(), false, OldBytes(), OldBytes()},
      {"the file holds the whole new content", OldBytes(), false, NewBytes(), NewBytes()},
      // Not all in: the writer had not touched the file, which keeps what it holds.
      {"the old bytes not all in", OldBytes().substr(0, 1000), true, "what it holds",
       "what it holds"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    TempFolder board;
    InFolder at(board.path());
    const std::string logon = folder / "logon.ans";
    WriteBytes(logon, c.fileBefore);
    JournalHead head = HeadFor(logon, OldBytes(), NewBytes());
    if (c.unfinished) head.oldSum.reset();
    PlantJournal(JournalIn(board.path()), head, c.journal);
    EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(ReadBytes(logon), c.fileAfter) << c.what;
    EXPECT_EQ(board.Listing(), "") << c.what;
  }
  // One whose head was never written, all of it or in part.
  for (const std::string& bytes : {std::string(), std::string(4096, '\0'),
                                   std::string("yulegram journal 1\ntarget 9\n/x/logon")}) {
    TempFolder board;
    InFolder at(board.path());
    WriteBytes(JournalIn(board.path()), bytes);
    EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{}) << bytes.size();
    EXPECT_EQ(board.Listing(), "") << bytes.size();
  }
}

// What is no dead run's journal of the runner's, or names what is not the
// file it was written for, is never written through, and stays.
TEST(JournalRecovery, WhatIsNotAJournalToTakeIsLeftAlone) {
  using Plant = void (*)(const TempFolder& board, const TempFolder& folder, const JournalHead& head,
                         std::list<HeldLock>* locks);
  const auto journal = [](const TempFolder& board, const TempFolder&, const JournalHead& head,
                          std::list<HeldLock>*) {
    PlantJournal(JournalIn(board.path()), head, OldBytes());
  };
  struct Case {
    const char* what;
    const char* named;  // the name the journal's head gives, in the file's folder
    Plant plant;
    const char* said;  // how the line ends; "" for no line
    bool rootOnly = false;
  } cases[] = {
      {"a live run's", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead& head,
          std::list<HeldLock>* locks) {
         PlantJournal(JournalIn(board.path()), head, OldBytes());
         locks->emplace_back(JournalIn(board.path()));
       },
       ""},
      {"another user's", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead& head,
          std::list<HeldLock>*) {
         PlantJournal(JournalIn(board.path()), head, OldBytes());
         ASSERT_EQ(::chown(JournalIn(board.path()).c_str(), 65534, 65534), 0);
       },
       "", true},
      {"one with a second name", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead& head,
          std::list<HeldLock>*) {
         PlantJournal(JournalIn(board.path()), head, OldBytes());
         ASSERT_EQ(::link(JournalIn(board.path()).c_str(), (board / "second").c_str()), 0);
       },
       ""},
      {"a link to one", "logon.ans",
       [](const TempFolder& board, const TempFolder& folder, const JournalHead& head,
          std::list<HeldLock>*) {
         PlantJournal(folder / "elsewhere", head, OldBytes());
         ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), JournalIn(board.path()).c_str()), 0);
       },
       ""},
      {"a folder", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead&, std::list<HeldLock>*) {
         ASSERT_EQ(::mkdir(JournalIn(board.path()).c_str(), 0700), 0);
       },
       ""},
      {"a pipe", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead&, std::list<HeldLock>*) {
         ASSERT_EQ(::mkfifo(JournalIn(board.path()).c_str(), 0600), 0);
       },
       ""},
      {"one of another name", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead& head,
          std::list<HeldLock>*) {
         PlantJournal(board / ".yulegram-journal-0123456789ABCDEF", head, OldBytes());
         PlantJournal(board / ".yulegram-journal-0123456789abcde", head, OldBytes());
       },
       ""},
      {"one whose file is gone", "gone/logon.ans", journal,
       "; that file is gone, and the journal is left as it is"},
      {"one whose file's name is now another file's", "other.ans", journal,
       "; that name is now another file, and the journal is left as it is"},
      {"one whose file's name is now a link to it", "link.ans",
       [](const TempFolder& board, const TempFolder& folder, const JournalHead& head,
          std::list<HeldLock>*) {
         ASSERT_EQ(::symlink((folder / "logon.ans").c_str(), (folder / "link.ans").c_str()), 0);
         PlantJournal(JournalIn(board.path()), head, OldBytes());
       },
       "; that name is now another file, and the journal is left as it is"},
      {"one whose old bytes do not match their sum", "logon.ans",
       [](const TempFolder& board, const TempFolder&, const JournalHead& head,
          std::list<HeldLock>*) {
         std::string changed = OldBytes();
         changed[5000] = 'x';
         PlantJournal(JournalIn(board.path()), head, changed);
       },
       ", but they cannot be read back whole; it is left as it is"},
  };
  const std::string torn = NewBytes().substr(0, 1000) + OldBytes().substr(1000);
  for (const Case& c : cases) {
    if (c.rootOnly && ::geteuid() != 0) continue;
    TempFolder folder;
    TempFolder board;
    InFolder at(board.path());
    const std::string logon = folder / "logon.ans";
    WriteBytes(logon, torn);
    WriteBytes(folder / "other.ans", "another file");
    JournalHead head = HeadFor(logon, OldBytes(), NewBytes());
    head.target = folder / c.named;
    std::list<HeldLock> locks;
    c.plant(board, folder, head, &locks);
    const std::string listed = board.Listing();
    const std::vector<std::string> lines = PutRightKilledWrites(RealSys());
    if (*c.said == '\0') {
      EXPECT_EQ(lines, std::vector<std::string>{}) << c.what;
    } else {
      EXPECT_EQ(lines,
                std::vector<std::string>{"yulegram: " + JournalIn(board.path()) +
                                         " keeps the old bytes of " + head.target +
                                         ", which a killed run was writing in place" + c.said})
          << c.what;
    }
    EXPECT_EQ(ReadBytes(logon), torn) << c.what;
    EXPECT_EQ(ReadBytes(folder / "other.ans"), "another file") << c.what;
    EXPECT_EQ(board.Listing(), listed) << c.what;
  }
}

TEST(JournalRecovery, APutBackThatFailsIsSaidAndMadeByTheNextRun) {
  TempFolder folder;
  TempFolder board;
  InFolder at(board.path());
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, "part-written");
  PlantJournal(JournalIn(board.path()), HeadFor(logon, OldBytes(), NewBytes()), OldBytes());
  FaultsOnFile failing(logon);
  failing.FailAt(testing::Call::kPwrite, 1, EIO);
  EXPECT_EQ(PutRightKilledWrites(failing),
            std::vector<std::string>{"yulegram: " + JournalIn(board.path()) +
                                     " keeps the old bytes of " + logon +
                                     ", which a killed run was writing in place; they could not "
                                     "be put back (Input/output error)"});
  EXPECT_TRUE(board.Exists(JournalName("0123456789abcdef")));
  EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(logon), OldBytes());
  EXPECT_EQ(board.Listing(), "");
}

// A board of user 65534's, reachable by that user, with a journal of theirs
// beside its part-written logon screen.
struct UsersBoard {
  UsersBoard() {
    ::chmod(folder.path().c_str(), 0755);
    ::chown(folder.path().c_str(), 65534, 65534);
    WriteBytes(logon, "part-written");
    ::chown(logon.c_str(), 65534, 65534);
  }
  void PlantTheirs(const JournalHead& head, const std::string& old) const {
    PlantJournal(journal, head, old);
    ::chown(journal.c_str(), 65534, 65534);
  }
  TempFolder folder;
  std::string logon = folder / "logon.ans";
  std::string journal = JournalIn(folder.path());
};

// Runs RecoverAsBoardUser in a child in `board`: what it said, and whether the
// child still had root's rights after it.
std::string RecoverInChild(const std::string& board, bool* keptRoot) {
  TempFolder said;
  InFolder at(board);
  const int status = InChild([&] {
    const int out = ::open((said / "said").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    RecoverAsBoardUser(RealSys(), out);
    ::_exit(::geteuid() == 0 ? 0 : 1);
  });
  *keptRoot = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ReadBytes(said / "said");
}

TEST(JournalRecovery, ARunOfRootPutsRightWithTheBoardUsersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take another user's rights";
  // The board user's journal: root, whose run takes that user's rights, puts
  // it right as that user, and keeps its own rights for the rest of the run.
  UsersBoard board;
  board.PlantTheirs(HeadFor(board.logon, OldBytes(), NewBytes()), OldBytes());
  bool keptRoot = false;
  EXPECT_EQ(RecoverInChild(board.folder.path(), &keptRoot), "");
  EXPECT_TRUE(keptRoot);
  EXPECT_EQ(ReadBytes(board.logon), OldBytes());
  EXPECT_EQ(board.folder.Listing(), "logon.ans ");

  // One that the board user made to name a file of root's is put right as
  // that user, who may not write it.
  TempFolder roots;
  ::chmod(roots.path().c_str(), 0755);
  WriteBytes(roots / "secret", "root's own");
  ::chmod((roots / "secret").c_str(), 0644);
  board.PlantTheirs(HeadFor(roots / "secret", "forged", "x"), "forged");
  EXPECT_EQ(RecoverInChild(board.folder.path(), &keptRoot),
            "yulegram: " + board.journal + " keeps the old bytes of " + (roots / "secret") +
                ", which a killed run was writing in place; they could not be put back "
                "(Permission denied)\n");
  EXPECT_TRUE(keptRoot);
  EXPECT_EQ(ReadBytes(roots / "secret"), "root's own");
}

TEST(JournalRecovery, ARunOfRootThatCannotStartAChildSaysItDidNotLook) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TempFolder said;
  const int out = ::open((said / "said").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  FaultSys sys;
  sys.FailAt(testing::Call::kFork, 1, EAGAIN);
  RecoverAsBoardUser(sys, out);
  ::close(out);
  EXPECT_EQ(ReadBytes(said / "said"),
            "yulegram: what killed runs left is not looked for: Resource temporarily "
            "unavailable\n");
}

TEST(JournalRecovery, ARunOfRootTakesNoNameAnotherUserCouldHaveAimedItAt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // Root's own journal, which names a file in a folder of another user's:
  // that user could have put any file there since.
  TempFolder folder;
  TempFolder board;
  InFolder at(board.path());
  ::chown(folder.path().c_str(), 65534, 65534);
  const std::string logon = folder / "logon.ans";
  WriteBytes(logon, "part-written");
  PlantJournal(JournalIn(board.path()), HeadFor(logon, OldBytes(), NewBytes()), OldBytes());
  EXPECT_EQ(PutRightKilledWrites(RealSys()),
            std::vector<std::string>{"yulegram: " + JournalIn(board.path()) +
                                     " keeps the old bytes of " + logon +
                                     ", which a killed run was writing in place; they could not "
                                     "be put back (" +
                                     folder.path() +
                                     " can be changed by another user: run yulegram as the "
                                     "board's user)"});
  EXPECT_EQ(ReadBytes(logon), "part-written");
  EXPECT_TRUE(board.Exists(JournalName("0123456789abcdef")));
}

// A write in place whose journal goes to the scratch directory: neither
// the logon screen's directory nor the board's takes a new file.
class ScratchJournals : public WriteInPlaceBoard {
 protected:
  static void SendJournalsToScratch(FaultSys& sys) {
    sys.FailOpen(Opening::kUnnamed, 1, EACCES);  // the temporary beside the screen
    sys.FailOpen(Opening::kCreate, 1, EACCES);   // the journal in the board
  }
  const std::string mark = JournalsMarkName(::geteuid());
};

// A scratch directory is listed only where a writer marked it for journals,
// and its mark goes once no journal lies there and no live writer holds it.
TEST_F(ScratchJournals, AScratchDirectoryIsListedWhereItIsMarkedForJournals) {
  const std::string said = "yulegram: " + JournalIn(scratch.path()) + " keeps the old bytes of " +
                           logon +
                           ", which a killed run was writing in place; that file is gone, and "
                           "the journal is left as it is";
  struct Case {
    const char* what;
    bool marked;
    bool fileThere;
    bool markHeld;  // by a live writer
    std::vector<std::string> lines;
    std::string left;  // in the scratch directory after the look
  } cases[] = {
      {"no mark: not looked at", false, true, false, {}, JournalName("0123456789abcdef") + " "},
      {"marked: put right, the mark gone", true, true, false, {}, ""},
      {"a journal left: the mark stays",
       true,
       false,
       false,
       {said},
       JournalName("0123456789abcdef") + " " + mark + " "},
      {"a live writer holds the mark", true, true, true, {}, mark + " "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(scratch.path());
    std::filesystem::create_directory(scratch.path());
    std::filesystem::remove(logon);
    if (c.fileThere) WriteBytes(logon, "part-written");
    const JournalHead head =
        c.fileThere ? HeadFor(logon, OldBytes(), NewBytes()) : HeadFor(board / ".", "", "");
    if (c.marked) PlantMark(scratch.path());
    JournalHead named = head;
    named.target = logon;
    PlantJournal(JournalIn(scratch.path()), named, c.fileThere ? OldBytes() : "");
    std::optional<HeldLock> writer;
    if (c.markHeld) writer.emplace(scratch / mark);
    FaultSys sys;
    EXPECT_EQ(PutRightKilledWrites(sys), c.lines) << c.what;
    // The current directory, then the scratch one where it is marked, and
    // once more to see it holds no journal where its mark may go.
    const int listings = c.marked ? (c.markHeld ? 2 : 3) : 1;
    EXPECT_EQ(sys.count(testing::Call::kListDirectory), listings) << c.what;
    EXPECT_EQ(scratch.Listing(), c.left) << c.what;
    if (c.marked && c.fileThere) {
      EXPECT_EQ(ReadBytes(logon), OldBytes()) << c.what;
    }
  }
}

// Another user's entry under the runner's mark name marks the directory all
// the same, and is not the runner's to remove.
TEST_F(ScratchJournals, AMarkOfAnotherUsersIsListedAndLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's file";
  ::chmod(scratch.path().c_str(), 01777);
  WriteBytes(logon, "part-written");
  PlantMark(scratch.path());
  ASSERT_EQ(::chown((scratch / mark).c_str(), 65534, 65534), 0);
  PlantJournal(JournalIn(scratch.path()), HeadFor(logon, OldBytes(), NewBytes()), OldBytes());
  EXPECT_EQ(PutRightKilledWrites(RealSys()), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(logon), OldBytes());
  EXPECT_EQ(scratch.Listing(), mark + " ");
}

// A look that holds the mark alone and is stopped there (SIGSTOP, a debugger)
// keeps the writer from that directory for a moment, not for ever: its
// journal goes to the next place.
TEST_F(ScratchJournals, AMarkHeldAloneTooLongSendsTheJournalElsewhere) {
  WriteBytes(logon, OldBytes());
  PlantMark(scratch.path());
  const HeldLock look(scratch / mark);
  FaultSys sys;
  SendJournalsToScratch(sys);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  EXPECT_FALSE(WriteWholeFile(out, logon, NewBytes()));
  EXPECT_EQ(ReadBytes(logon), NewBytes());
  EXPECT_EQ(scratch.Listing(), mark + " ");
}

// A host where the start-up's look of another run removes the writer's mark
// just before the writer locks it; the writer's journal must not lie in a
// directory without one.
class MarkRemovedBeforeItsLock : public FaultSys {
 public:
  explicit MarkRemovedBeforeItsLock(std::string mark) : mark_(std::move(mark)) {}
  int Flock(int fd, int operation) override {
    if ((operation & LOCK_SH) != 0 && !removed_) {
      removed_ = true;
      ::unlink(mark_.c_str());
    }
    return FaultSys::Flock(fd, operation);
  }
  int Fsync(int fd) override {
    // The journal's sync, before any byte of the file moves.
    if (!::access(mark_.c_str(), F_OK)) markAtSync_ = true;
    return FaultSys::Fsync(fd);
  }
  bool markAtSync_ = false;

 private:
  std::string mark_;
  bool removed_ = false;
};

TEST_F(ScratchJournals, AWriterWhoseMarkWasRemovedMakesItAgain) {
  WriteBytes(logon, OldBytes());
  MarkRemovedBeforeItsLock sys(scratch / mark);
  SendJournalsToScratch(sys);
  OutputFile out(sys, OutputFile::Durability::kAtomicOnly);
  EXPECT_FALSE(WriteWholeFile(out, logon, NewBytes()));
  EXPECT_TRUE(sys.markAtSync_);
  EXPECT_EQ(ReadBytes(logon), NewBytes());
  EXPECT_EQ(scratch.Listing(), "") << "the last writer takes its mark with it";
}

}  // namespace
}  // namespace yg
