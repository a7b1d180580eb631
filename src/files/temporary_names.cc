#include "files/temporary_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "system/end_signals.h"
#include "system/handle.h"
#include "system/host_fault.h"

namespace yg {
namespace {

constexpr std::size_t kSuffixLength = 6;
// Leaves room for the dot and suffix within a file name of 255 bytes.
constexpr std::size_t kMaxBaseInTemporary = 200;

bool IsTemporaryName(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + kSuffixLength || name.compare(0, stem.size(), stem) != 0) {
    return false;
  }
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

// Removes one leftover if it is one: looked at without following it, opened
// as what was looked at, and taken only under its lock.
void RemoveIfLeftOver(Sys& sys, const WalkedName& folder, const std::string& name, uid_t runner) {
  WalkedName entry;
  entry.name = name;
  const int looked =
      OpenRetrying(sys, folder.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (looked < 0) return;
  {
    Handle step(sys, looked);
    if (sys.Fstat(looked, &entry.st) != 0) return;
  }
  if (!S_ISREG(entry.st.st_mode) || entry.st.st_nlink != 1 || entry.st.st_uid != runner) return;
  // OpenWalked takes the folder from the walk; this one is borrowed, not owned.
  entry.folder = Handle(sys, ::fcntl(folder.folder.get(), F_DUPFD_CLOEXEC, 0));
  if (!entry.folder.valid()) return;
  Handle file;
  const int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (OpenWalked(sys, entry, O_RDONLY | flags, HostOp::kOpenRead, &file) &&
      OpenWalked(sys, entry, O_WRONLY | flags, HostOp::kOpenRead, &file)) {
    return;
  }
  // A live run holds its temporary locked; a file system without locks
  // cannot tell, and keeps it.
  if (sys.Flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  Handle again;
  if (OpenWalked(sys, entry, O_PATH, HostOp::kOpenRead, &again)) return;
  EndSignalsHeld held;
  sys.Unlink(folder.folder.get(), name.c_str());
}

}  // namespace

std::string TemporaryStem(std::string_view base) {
  return "." + std::string(base.substr(0, kMaxBaseInTemporary)) + ".";
}

TemporaryNames::TemporaryNames() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  seed_ = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
          (static_cast<std::uint64_t>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(this);
}

std::string TemporaryNames::Next(std::string_view base) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = TemporaryStem(base);
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    // xorshift64*: enough to make a clash with another writer unlikely; O_EXCL settles the rest.
    seed_ ^= seed_ >> 12;
    seed_ ^= seed_ << 25;
    seed_ ^= seed_ >> 27;
    name += kChars[(seed_ * 2685821657736338717ull >> 58) % (sizeof kChars - 1)];
  }
  return name;
}

void RemoveLeftoverTemporaries(Sys& sys, const WalkedName& found) {
  const int fd = OpenRetrying(sys, found.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  std::vector<std::string> names;
  {
    Handle listed(sys, fd);
    if (sys.ListFolder(fd, &names) != 0) return;
  }
  const std::string stem = TemporaryStem(found.name);
  const uid_t runner = sys.EffectiveUser();
  for (const std::string& name : names) {
    if (IsTemporaryName(name, stem)) RemoveIfLeftOver(sys, found, name, runner);
  }
}

void RemoveLeftoverTemporaries(Sys& sys, std::string_view name) {
  WalkedName found;
  if (!WalkName(sys, name, HostOp::kOpenRead, &found) && found.exists) {
    RemoveLeftoverTemporaries(sys, found);
  }
}

}  // namespace yg
