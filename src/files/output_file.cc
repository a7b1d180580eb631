#include "files/output_file.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>

namespace yg {
namespace {

// The one choice of the way: a file is replaced by rename unless the host
// refused `step` of that with `err` in a way that writing in place gets past,
// as a plain open and write would. A new file has nothing to write in place.
bool WritesInPlaceAfter(ReplaceStep step, int err, bool existed) {
  if (!existed) return false;
  const bool directoryRefuses = err == EACCES || err == EPERM;
  switch (step) {
    case ReplaceStep::kCreate:  // a directory not ours takes no temporary
      return directoryRefuses;
    case ReplaceStep::kGiveOwnerAndGroup:  // the temporary cannot have the file's group
      return true;
    case ReplaceStep::kRename:  // a sticky directory, and another user's file
      return directoryRefuses;
    case ReplaceStep::kGiveMode:
    case ReplaceStep::kSync:
    case ReplaceStep::kClose:
    case ReplaceStep::kName:
      break;
  }
  return false;
}

// What a new file made from `source` may be given: the source's permission
// bits, no set-ID or sticky bit, and no group bits where the source's group
// could not be given, so that the group it has instead gains nothing.
mode_t CopyBits(const struct stat& source, bool groupGiven) {
  mode_t bits = source.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  if (!groupGiven) bits &= ~S_IRWXG;
  return bits;
}

// A new file's mode at its creation, which the umask trims: a replacement
// starts private, a copy without its group bits, and both are given theirs
// before any byte; any other new file takes the ordinary mode.
mode_t CreationMode(bool existed, const std::optional<struct stat>& source) {
  if (existed) return 0600;
  if (source) return CopyBits(*source, false);
  return 0666;
}

}  // namespace

OutputFile::OutputFile(Sys& sys, Durability durability, std::chrono::milliseconds lockWait)
    : sys_(sys), durability_(durability), replacement_(sys), inPlace_(sys, lockWait) {}

std::optional<HostFault> OutputFile::Open(std::string_view name, WalkedName* walked) {
  Discard();
  written_ = 0;
  if (auto fault = Look(name, Leftovers::kRemoved, walked)) return fault;
  return Prepare();
}

std::optional<HostFault> OutputFile::Check(std::string_view name, std::string* directory) {
  Discard();
  directory->clear();
  const std::optional<HostFault> fault = Look(name, Leftovers::kKept);
  if (found_.directory.valid()) *directory = found_.dirPrefix;
  if (fault || existed_) return fault;
  return replacement_.CouldCreate(found_);
}

std::optional<HostFault> OutputFile::Look(std::string_view name, Leftovers leftovers,
                                          WalkedName* walked) {
  std::optional<HostFault> fault;
  // Another file put in the name's place between the walk and the open: again.
  for (int attempt = 0; attempt < kMaxOpenTries; ++attempt) {
    fault = LookAt(name, leftovers, attempt == 0 ? walked : nullptr);
    if (!fault || fault->err != kNameChanged) break;
  }
  return fault;
}

std::optional<HostFault> OutputFile::LookAt(std::string_view name, Leftovers leftovers,
                                            WalkedName* walked) {
  existed_ = false;
  if (walked != nullptr) {
    found_ = std::move(*walked);
  } else if (auto fault = WalkName(sys_, name, HostOp::kOpenWrite, &found_)) {
    return fault;
  }
  if (found_.name == "." || found_.name == "..") return HostFault{HostOp::kOpenWrite, EISDIR};
  if (found_.exists) {
    if (S_ISDIR(found_.st.st_mode)) return HostFault{HostOp::kOpenWrite, EISDIR};
    // A pipe or a device is never opened: the open alone could wait or act.
    if (!S_ISREG(found_.st.st_mode)) return HostFault{HostOp::kOpenWrite, kNotRegularFile};
  }
  if (leftovers == Leftovers::kRemoved) RemoveLeftoverTemporaries(sys_, found_);
  if (!found_.exists) return std::nullopt;

  // Opening the existing file for writing, without cutting it, is the test
  // that it may be written: a busy program or a read-only medium refuse it here.
  Fd probe;
  if (auto fault = OpenWalked(sys_, found_, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                              HostOp::kOpenWrite, &probe, &old_)) {
    return fault;
  }
  if ((old_.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return HostFault{HostOp::kOpenWrite, EACCES};
  }
  existed_ = true;
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Prepare() {
  if (auto fault = replacement_.Create(found_, CreationMode(existed_, source_))) {
    if (WritesInPlaceAfter(ReplaceStep::kCreate, fault->err, existed_)) return StartInPlace();
    return fault;
  }
  mode_ = Mode::kTemporary;
  return PassAttributes();
}

std::optional<HostFault> OutputFile::PassAttributes() {
  if (!existed_) return source_ ? NarrowToSource() : std::nullopt;
  if (!replacement_.GiveOwnerAndGroup(old_) &&
      WritesInPlaceAfter(ReplaceStep::kGiveOwnerAndGroup, 0, existed_)) {
    // The file keeps both where it stands, if it can be written there; a file
    // that only its replacement can update loses them.
    if (!inPlace_.Start(found_)) {
      (void)replacement_.TakeContent(found_);
      mode_ = Mode::kInPlace;
      return std::nullopt;
    }
  }
  if (auto fault = replacement_.GiveMode(old_.st_mode & 07777)) {
    Discard();
    return fault;
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::NarrowToSource() {
  // The group first: until it is the source's, the temporary has no group bits.
  const bool groupGiven = replacement_.GiveGroup(source_->st_gid);
  if (auto fault = replacement_.GiveMode(CopyBits(*source_, groupGiven))) {
    Discard();
    return fault;
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::StartInPlace() {
  if (auto fault = inPlace_.Start(found_)) return fault;
  mode_ = Mode::kInPlace;
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Write(const void* data, std::size_t size) {
  const int fd = mode_ == Mode::kInPlace ? inPlace_.stagingFd() : replacement_.fd();
  ssize_t n;
  do {
    n = sys_.Write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return HostFault{HostOp::kWrite, errno};
  written_ += static_cast<std::size_t>(n);
  if (static_cast<std::size_t>(n) < size) {
    // A short write is a full disk, or the file-size limit reached.
    struct rlimit limit {};
    const bool overLimit = getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                           limit.rlim_cur != RLIM_INFINITY &&
                           written_ + (size - static_cast<std::size_t>(n)) > limit.rlim_cur;
    return HostFault{HostOp::kWrite, overLimit ? EFBIG : ENOSPC};
  }
  return std::nullopt;
}

std::optional<HostFault> OutputFile::Commit() {
  const Mode mode = mode_;
  mode_ = Mode::kClosed;
  if (mode == Mode::kInPlace) return inPlace_.Commit();
  auto refusal = replacement_.Commit(found_, durability_ == Durability::kSynced);
  if (!refusal) return std::nullopt;
  if (WritesInPlaceAfter(refusal->step, refusal->fault.err, existed_)) {
    return TakeTemporaryInPlace();
  }
  Discard();
  return refusal->fault;
}

std::optional<HostFault> OutputFile::TakeTemporaryInPlace() {
  // The temporary holds the new content: it is read from its file descriptor.
  if (auto fault = inPlace_.Take(found_, replacement_.TakeContent(found_))) {
    Discard();
    return fault;
  }
  return inPlace_.Commit();
}

void OutputFile::Discard() {
  mode_ = Mode::kClosed;
  replacement_.Discard(found_);
  inPlace_.Discard();
}

}  // namespace yg
