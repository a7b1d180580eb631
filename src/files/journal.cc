#include "files/journal.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "files/byte_copy.h"
#include "files/name_walk.h"
#include "files/scratch_file.h"
#include "system/end_signals.h"

namespace yg {
namespace {

constexpr int kNameTries = 20;
// Leaves room for "yulegram-" and the digits within a name of 255 bytes.
constexpr std::size_t kMaxLabel = 200;

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + (directory.ends_with('/') ? "" : "/") + name;
}

void AddPlace(Sys& sys, const char* open, std::string label, std::vector<JournalPlace>* places) {
  const int fd = OpenRetrying(sys, AT_FDCWD, open, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  JournalPlace place{Fd(sys, fd), std::move(label)};
  struct stat st {};
  if (sys.Fstat(fd, &st) != 0) return;
  for (const JournalPlace& known : *places) {
    if (known.device == st.st_dev && known.inode == st.st_ino) return;
  }
  place.device = st.st_dev;
  place.inode = st.st_ino;
  places->push_back(std::move(place));
}

}  // namespace

std::vector<JournalPlace> OpenJournalPlaces(Sys& sys) {
  std::vector<JournalPlace> places;
  std::string current;
  if (sys.CurrentDirectoryName(&current) != 0) current = ".";
  AddPlace(sys, ".", current, &places);
  for (const std::string& directory : ScratchDirectories())
    AddPlace(sys, directory.c_str(), directory, &places);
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
  for (JournalPlace& place : OpenJournalPlaces(sys_)) {
    if (!CreateIn(place, text)) {
      place_ = std::move(place);
      return std::nullopt;
    }
  }
  return HostFault{HostOp::kWrite, kNoRoomForOldBytes};
}

std::optional<int> Journal::CreateIn(const JournalPlace& place, const std::string& head) {
  const int directory = place.directory.get();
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
