#include "files/journal_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "files/byte_copy.h"
#include "files/journal.h"
#include "files/journal_format.h"
#include "files/name_walk.h"
#include "files/run_rights.h"
#include "system/end_signals.h"

namespace yg {
namespace {

constexpr std::string_view kSaid = "yulegram: ";

// A journal found, open to read: locked by this run (a dead run's), or live.
struct FoundJournal {
  Fd file;
  bool live = false;
  HeadState state = HeadState::kBroken;
  JournalHead head;
  std::size_t headSize = 0;
  std::string path;  // the journal's, as a message names it
};

void ReadHead(Sys& sys, FoundJournal* found) {
  std::string bytes(kMaxJournalHead, '\0');
  const ssize_t n = PreadRetrying(sys, found->file.get(), bytes.data(), bytes.size(), 0);
  if (n <= 0) return;
  bytes.resize(static_cast<std::size_t>(n));
  found->state = DecodeJournalHead(bytes, &found->head, &found->headSize);
}

// Opens `name` in `place` if it is a journal of the runner's to take: looked
// at without following it, a regular file of one hard link, the runner's own,
// opened as what was looked at. Locked when no live run holds it.
bool OpenJournal(Sys& sys, const JournalPlace& place, const std::string& name, uid_t runner,
                 FoundJournal* found) {
  WalkedName entry;
  entry.name = name;
  const int looked =
      OpenRetrying(sys, place.directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (looked < 0) return false;
  {
    Fd step(sys, looked);
    if (sys.Fstat(looked, &entry.st) != 0) return false;
  }
  if (!S_ISREG(entry.st.st_mode) || entry.st.st_nlink != 1 || entry.st.st_uid != runner) {
    return false;
  }
  // OpenWalked takes the directory from the walk; this one is borrowed, not owned.
  entry.directory = Fd(sys, ::fcntl(place.directory.get(), F_DUPFD_CLOEXEC, 0));
  if (!entry.directory.valid() ||
      OpenWalked(sys, entry, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, HostOp::kOpenRead,
                 &found->file)) {
    return false;
  }
  if (sys.Flock(found->file.get(), LOCK_EX | LOCK_NB) != 0) {
    // A file system without locks cannot tell a live journal from a dead one.
    if (errno != EWOULDBLOCK) return false;
    found->live = true;
  }
  found->path = place.PathOf(name);
  ReadHead(sys, found);
  return true;
}

// How far a place's journals were visited.
enum class Visited : std::uint8_t { kAll, kStopped, kNotListed };

// Calls visit(place, name) for each name of a journal in `place`, until it
// returns false.
template <typename Visit>
Visited VisitJournalsIn(Sys& sys, const JournalPlace& place, Visit visit) {
  std::vector<std::string> names;
  if (sys.ListDirectory(place.directory.get(), &names) != 0) return Visited::kNotListed;
  for (const std::string& name : names) {
    if (IsJournalName(name) && !visit(place, name)) return Visited::kStopped;
  }
  return Visited::kAll;
}

// The same in every place, until visit returns false.
template <typename Visit>
void ForEachJournal(Sys& sys, Visit visit) {
  for (const JournalPlace& place : OpenJournalPlaces(sys, PlacesFor::kListed)) {
    if (VisitJournalsIn(sys, place, visit) == Visited::kStopped) return;
  }
}

bool NamesFile(const JournalHead& head, const struct stat& st) {
  return head.device == st.st_dev && head.inode == st.st_ino;
}

// Whether the old bytes are all there as their sum says: none that are not is
// ever written to a file.
bool OldBytesWhole(Sys& sys, const FoundJournal& found, std::vector<char>& block) {
  ByteSum sum;
  return SumRange(sys, found.file.get(), static_cast<off_t>(found.headSize), found.head.oldSize,
                  block, &sum) &&
         sum.value() == found.head.oldSum;
}

// The file holds the whole new content, or gets its old bytes back.
std::optional<HostFault> PutBack(Sys& sys, const FoundJournal& found, int target,
                                 std::vector<char>& block) {
  EndSignalsHeld held;
  const JournalHead& head = found.head;
  struct stat st {};
  if (sys.Fstat(target, &st) != 0) return HostFault{HostOp::kRead, errno};
  ByteSum now;
  if (st.st_size == head.newSize && SumRange(sys, target, 0, head.newSize, block, &now) &&
      now.value() == head.newSum) {
    return std::nullopt;
  }
  off_t copied = 0;
  const ByteRange range{found.file.get(), static_cast<off_t>(found.headSize), target, 0,
                        head.oldSize};
  if (auto fault = CopyRange(sys, range, block, &copied)) return fault;
  if (copied != head.oldSize) return HostFault{HostOp::kRead, EIO};
  if (sys.Ftruncate(target, head.oldSize) != 0 || sys.Fsync(target) != 0) {
    return HostFault{HostOp::kWrite, errno};
  }
  return std::nullopt;
}

void RemoveJournal(Sys& sys, const JournalPlace& place, const std::string& name,
                   const FoundJournal& found) {
  EndSignalsHeld held;
  if (NameLeadsTo(sys, place.directory.get(), name, found.file.get())) {
    sys.Unlink(place.directory.get(), name.c_str());
  }
  (void)sys.Fsync(place.directory.get());
}

// Where a journal's name now leads.
enum class TargetState : std::uint8_t { kOpened, kGone, kAnother, kFault };

TargetState OpenTarget(Sys& sys, const JournalHead& head, Fd* target,
                       std::optional<HostFault>* fault) {
  WalkedName found;
  if ((*fault = WalkName(sys, head.target, HostOp::kOpenWrite, &found))) {
    if ((*fault)->err == ENOENT || (*fault)->err == ENOTDIR) return TargetState::kGone;
    return (*fault)->err == kDanglingLink ? TargetState::kAnother : TargetState::kFault;
  }
  if (!found.exists) return TargetState::kGone;
  // Never through a symbolic link: the name was written with its symbolic links followed.
  if (found.throughLink || !S_ISREG(found.st.st_mode) || !NamesFile(head, found.st)) {
    return TargetState::kAnother;
  }
  *fault = OpenWalked(sys, found, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, HostOp::kOpenWrite,
                      target);
  if (!*fault) return TargetState::kOpened;
  return (*fault)->err == kNameChanged ? TargetState::kAnother : TargetState::kFault;
}

// What a dead run's journal comes to: nothing to say, or a line.
std::optional<std::string> PutRight(Sys& sys, const JournalPlace& place, const std::string& name,
                                    const FoundJournal& found, std::vector<char>& block) {
  if (found.state != HeadState::kWhole) {
    RemoveJournal(sys, place, name, found);
    return std::nullopt;
  }
  const std::string kept = found.path + " keeps the old bytes of " + found.head.target +
                           ", which a killed run was writing in place";
  if (!OldBytesWhole(sys, found, block)) {
    return kept + ", but they cannot be read back whole; it is left as it is";
  }
  Fd target;
  std::optional<HostFault> fault;
  switch (OpenTarget(sys, found.head, &target, &fault)) {
    case TargetState::kGone:
      return kept + "; that file is gone, and the journal is left as it is";
    case TargetState::kAnother:
      return kept + "; that name is now another file, and the journal is left as it is";
    case TargetState::kFault:
      break;
    case TargetState::kOpened:
      fault = PutBack(sys, found, target.get(), block);
      break;
  }
  if (fault) return kept + "; they could not be put back (" + HostFaultText(*fault) + ")";
  RemoveJournal(sys, place, name, found);
  return std::nullopt;
}

void Say(Sys& sys, int out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) (void)WriteWhole(sys, out, line + "\n");
}

}  // namespace

std::vector<std::string> PutRightKilledWrites(Sys& sys) {
  std::vector<std::string> lines;
  std::vector<char> block;
  const uid_t runner = sys.EffectiveUser();
  const auto putRight = [&](const JournalPlace& place, const std::string& name) {
    FoundJournal found;
    if (!OpenJournal(sys, place, name, runner, &found) || found.live) return true;
    try {
      block.resize(kCopyBlock);
    } catch (const std::bad_alloc&) {
      lines.push_back(std::string(kSaid) + found.path +
                      " is left as it is: " + std::strerror(ENOMEM));
      return false;
    }
    if (auto line = PutRight(sys, place, name, found, block)) {
      lines.push_back(std::string(kSaid) + *line);
    }
    return true;
  };
  for (const JournalPlace& place : OpenJournalPlaces(sys, PlacesFor::kListed)) {
    // Taken before the listing: a writer that comes meanwhile waits for it.
    const Fd mark = TakeMarkAlone(sys, place);
    const Visited visited = VisitJournalsIn(sys, place, putRight);
    if (visited == Visited::kAll && mark.valid()) RemoveMarkIfUnused(sys, place, mark.get());
    if (visited == Visited::kStopped) break;
  }
  return lines;
}

void RecoverKilledWrites(Sys& sys, int out) {
  Say(sys, out, PutRightKilledWrites(sys));
}

void RecoverAsBoardUser(Sys& sys, int out) {
  if (sys.EffectiveUser() != 0) return RecoverKilledWrites(sys, out);
  const pid_t child = sys.Fork();
  if (child < 0) {
    Say(sys, out,
        {std::string(kSaid) + "what killed runs left is not looked for: " + std::strerror(errno)});
    return;
  }
  if (child == 0) {
    if (!TakeBoardUsersRights(sys).Refused()) RecoverKilledWrites(sys, out);
    ::_exit(0);
  }
  int status = 0;
  (void)WaitPidRetrying(sys, child, &status, 0);
}

std::optional<HostFault> CheckOtherWriters(Sys& sys, int target, const struct stat& st, int own,
                                           std::vector<char>& block, bool* busy) {
  struct stat mine {};
  const bool owned = own >= 0 && sys.Fstat(own, &mine) == 0;
  const uid_t runner = sys.EffectiveUser();
  std::optional<HostFault> fault;
  *busy = false;
  ForEachJournal(sys, [&](const JournalPlace& place, const std::string& name) {
    FoundJournal found;
    if (!OpenJournal(sys, place, name, runner, &found)) return true;
    struct stat its {};
    if (owned && sys.Fstat(found.file.get(), &its) == 0 && its.st_dev == mine.st_dev &&
        its.st_ino == mine.st_ino) {
      return true;
    }
    if (found.live) {
      // A head not yet written may name this file.
      *busy = found.state == HeadState::kBroken || NamesFile(found.head, st);
      return !*busy;
    }
    if (found.state != HeadState::kWhole || !NamesFile(found.head, st) ||
        !OldBytesWhole(sys, found, block)) {
      return true;
    }
    // Written over, the file would later get that run's old bytes back.
    if ((fault = PutBack(sys, found, target, block))) return false;
    RemoveJournal(sys, place, name, found);
    return true;
  });
  return fault;
}

}  // namespace yg
