#include "files/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/byte_copy.h"
#include "files/file_lock.h"
#include "files/name_walk.h"
#include "files/scratch_file.h"
#include "system/end_signals.h"

namespace yg {
namespace {

constexpr int kNameTries = 20;
// Longer than any look lists a directory for: one that holds the mark longer is stopped.
constexpr std::chrono::milliseconds kMarkWait{2000};
// Leaves room for "yulegram-" and the digits within a name of 255 bytes.
constexpr std::size_t kMaxLabel = 200;

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + (directory.ends_with('/') ? "" : "/") + name;
}

void AddPlace(Sys& sys, const char* open, std::string label, bool scratch,
              std::vector<JournalPlace>* places) {
  const int fd = OpenRetrying(sys, AT_FDCWD, open, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  JournalPlace place{Fd(sys, fd), std::move(label)};
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0) return;
  for (JournalPlace& known : *places) {
    if (known.device == st.st_dev && known.inode == st.st_ino) {
      // The current directory that is a scratch one too is marked as one.
      known.scratch = known.scratch || scratch;
      return;
    }
  }
  place.device = st.st_dev;
  place.inode = st.st_ino;
  place.scratch = scratch;
  places->push_back(std::move(place));
}

// Whether `directory` has the mark of the runner's journals; one that cannot
// be looked at may.
bool MarkedForJournals(Sys& sys, const std::string& directory, uid_t runner) {
  const std::string mark = Joined(directory, JournalsMarkName(runner));
  const int fd = OpenRetrying(sys, AT_FDCWD, mark.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd >= 0) {
    sys.Close(fd);
    return true;
  }
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace

std::string JournalsMarkName(uid_t runner) {
  return ".yulegram-journals-" + std::to_string(runner);
}

Fd TakeMarkAlone(Sys& sys, const JournalPlace& place) {
  if (!place.scratch) return Fd();
  const uid_t runner = sys.EffectiveUser();
  const std::string mark = JournalsMarkName(runner);
  const int fd = OpenRetrying(sys, place.directory.get(), mark.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return Fd();
  Fd held(sys, fd);
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0 || st.st_uid != runner || !S_ISREG(st.st_mode) ||
      sys.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return Fd();
  }
  return held;
}

void RemoveMarkIfUnused(Sys& sys, const JournalPlace& place, int mark) {
  std::vector<std::string> names;
  if (sys.ListDirectory(place.directory.get(), &names) != 0) return;
  for (const std::string& name : names) {
    if (IsJournalName(name)) return;
  }
  const std::string name = JournalsMarkName(sys.EffectiveUser());
  if (NameLeadsTo(sys, place.directory.get(), name, mark)) {
    sys.Unlink(place.directory.get(), name.c_str());
  }
}

std::vector<JournalPlace> OpenJournalPlaces(Sys& sys, PlacesFor use) {
  std::vector<JournalPlace> places;
  std::string current;
  if (sys.CurrentDirectoryName(&current) != 0) current = ".";
  AddPlace(sys, ".", current, false, &places);
  const uid_t runner = sys.EffectiveUser();
  for (const std::string& directory : ScratchDirectories()) {
    if (use == PlacesFor::kListed && !MarkedForJournals(sys, directory, runner)) continue;
    AddPlace(sys, directory.c_str(), directory, true, &places);
  }
  return places;
}

std::optional<HostFault> AbsolutePathOf(Sys& sys, const std::string& dirPrefix,
                                        const std::string& name, std::string* full) {
  if (dirPrefix.starts_with('/')) {
    *full = dirPrefix + name;
    return std::nullopt;
  }
  std::string current;
  if (sys.CurrentDirectoryName(&current) != 0) return HostFault{HostOp::kOpenWrite, errno};
  *full = Joined(current, dirPrefix + name);
  return std::nullopt;
}

std::optional<HostFault> Journal::Create(const JournalHead& head) {
  const std::string text = EncodeJournalHead(head);
  headSize_ = text.size();
  oldSize_ = head.oldSize;
  for (JournalPlace& place : OpenJournalPlaces(sys_, PlacesFor::kWriting)) {
    if (!CreateIn(place, text)) {
      place_ = std::move(place);
      return std::nullopt;
    }
    LetGoOfMark(place);
  }
  return HostFault{HostOp::kWrite, kNoRoomForOldBytes};
}

std::optional<int> Journal::CreateIn(const JournalPlace& place, const std::string& head) {
  const int directory = place.directory.get();
  if (place.scratch) {
    if (const int err = HoldMark(place)) return err;
  }
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = JournalName(names_.Digits());
    const int fd =
        OpenRetrying(sys_, directory, name.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    Fd file(sys_, fd);
    if (sys_.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A place without locks could not tell this journal from a dead run's.
      if (NoLocksHere(errno)) return Unmade(place, errno, name);
      // Another run took it for a dead one's in the moment before the lock:
      // it goes, unless that run removed it first.
      if (NameLeadsTo(sys_, directory, name, fd)) sys_.Unlink(directory, name.c_str());
      continue;
    }
    if (!NameLeadsTo(sys_, directory, name, fd)) continue;
    file_ = std::move(file);
    name_ = std::move(name);
    // The room for the old bytes, taken before anything moves.
    const off_t size = static_cast<off_t>(head.size()) + oldSize_;
    if (sys_.Fallocate(fd, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      return Unmade(place, errno, name_);
    }
    if (auto fault = PwriteWhole(sys_, fd, head.data(), head.size(), 0)) {
      return Unmade(place, fault->err, name_);
    }
    return std::nullopt;
  }
  return EEXIST;
}

std::optional<int> Journal::Unmade(const JournalPlace& place, int err, const std::string& name) {
  sys_.Unlink(place.directory.get(), name.c_str());
  file_.Reset();
  name_.clear();
  return err;
}

void Journal::LetGoOfMark(const JournalPlace& place) {
  // The last writer of the place takes its mark with it.
  if (mark_.valid() && sys_.Flock(mark_.get(), LOCK_EX | LOCK_NB) == 0) {
    RemoveMarkIfUnused(sys_, place, mark_.get());
  }
  mark_.Reset();
}

int Journal::HoldMark(const JournalPlace& place) {
  const int directory = place.directory.get();
  const uid_t runner = sys_.EffectiveUser();
  const std::string mark = JournalsMarkName(runner);
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    int fd = OpenRetrying(sys_, directory, mark.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST) fd = OpenRetrying(sys_, directory, mark.c_str(), kFlags, 0);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed since
      // Another user's entry of that name (a link, a file we may not read) is
      // a mark all the same.
      const int err = errno;
      const int there =
          OpenRetrying(sys_, directory, mark.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
      if (there < 0) return err;
      sys_.Close(there);
      return 0;
    }
    Fd held(sys_, fd);
    struct stat st {};
    if (sys_.Fstat(fd, &st) != 0) return errno;
    if (st.st_uid != runner || !S_ISREG(st.st_mode)) return 0;
    // Shared: the start-up's look takes it alone to remove it, and meanwhile
    // this waits, not for ever (a look stopped by a signal). A name no longer
    // there was removed just before the lock.
    bool noLocks = false;
    const auto fault = LockWithin(sys_, fd, kMarkWait, HostOp::kWrite, LOCK_SH, &noLocks);
    if (fault || noLocks) {
      // Without locks no journal can be told from a dead run's here either.
      if (made) sys_.Unlink(directory, mark.c_str());
      return fault ? fault->err : ENOLCK;
    }
    if (!NameLeadsTo(sys_, directory, mark, fd)) continue;
    // A cleaner of old files in /tmp goes by their times.
    (void)::futimens(fd, nullptr);
    mark_ = std::move(held);
    return 0;
  }
  return EEXIST;
}

std::optional<HostFault> Journal::KeepOldBytes(int target, std::vector<char>& block) {
  const int fd = file_.get();
  ByteSum sum;
  off_t copied = 0;
  auto fault = CopyRange(sys_, {target, 0, fd, oldBytesAt(), oldSize_}, block, &copied, &sum);
  if (fault) {
    if (fault->op == HostOp::kWrite) fault->err = kNoRoomForOldBytes;
    return fault;
  }
  // Fewer than the head says: another process cut the file meanwhile.
  if (copied != oldSize_) return HostFault{HostOp::kRead, kNameChanged};
  const std::string digits = SumDigits(sum.value());
  if (PwriteWhole(sys_, fd, digits.data(), digits.size(),
                  static_cast<off_t>(OldSumOffset(headSize_))) ||
      sys_.Fsync(fd) != 0 || sys_.Fsync(place_.directory.get()) != 0) {
    return HostFault{HostOp::kWrite, kNoRoomForOldBytes};
  }
  return std::nullopt;
}

void Journal::Remove() {
  if (!file_.valid()) return;
  EndSignalsHeld held;
  // The name goes before the lock: a journal without its lock is a dead
  // run's to the next run that looks.
  sys_.Unlink(place_.directory.get(), name_.c_str());
  file_.Reset();
  name_.clear();
  // A removal lost to a power cut would put back old bytes over newer ones.
  (void)sys_.Fsync(place_.directory.get());
  LetGoOfMark(place_);
}

std::string Journal::KeepCopy(std::string_view label, std::vector<char>& block) {
  const std::string start = "yulegram-" + std::string(label.substr(0, kMaxLabel)) + "-";
  const int directory = place_.directory.get();
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = start + names_.Digits();
    const int fd =
        OpenRetrying(sys_, directory, name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return "";
    Fd copy(sys_, fd);
    off_t copied = 0;
    if (!CopyRange(sys_, {file_.get(), oldBytesAt(), fd, 0, oldSize_}, block, &copied) &&
        copied == oldSize_ && sys_.Fsync(fd) == 0) {
      return place_.PathOf(name);
    }
    sys_.Unlink(directory, name.c_str());
    return "";
  }
  return "";
}

std::string Journal::path() const {
  return place_.PathOf(name_);
}

std::string JournalPlace::PathOf(const std::string& name) const {
  return Joined(label, name);
}

}  // namespace yg
