#include "files/temporary_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "system/end_signals.h"
#include "system/fd.h"
#include "system/host_fault.h"

namespace yg {
namespace {

constexpr std::string_view kMarker = ".#";
constexpr std::size_t kDigits = 16;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxBaseInTemporary = kMaxName - kMarker.size() - kDigits;

bool IsLowerHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Only the form the writers make: a name of the old form (a dot, the name, a
// dot and six letters or digits) may be an operator's own ".logon.ans.backup".
bool IsTemporaryName(const std::string& name, const std::string& stem) {
  return name.compare(0, stem.size(), stem) == 0 &&
         IsNameDigits(std::string_view(name).substr(std::min(stem.size(), name.size())));
}

std::uint64_t ClockSeed(const void* self) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(now.tv_sec) ^
         (static_cast<std::uint64_t>(getpid()) << 40) ^ reinterpret_cast<std::uintptr_t>(self);
}

// Removes one leftover if it is one: looked at without following it, opened
// as what was looked at, and taken only under its lock.
void RemoveIfLeftOver(Sys& sys, const WalkedName& directory, const std::string& name,
                      uid_t runner) {
  WalkedName entry;
  entry.name = name;
  const int looked = OpenRetrying(sys, directory.directory.get(), name.c_str(),
                                  O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (looked < 0) return;
  {
    Fd step(sys, looked);
    if (sys.Fstat(looked, &entry.st) != 0) return;
  }
  if (!S_ISREG(entry.st.st_mode) || entry.st.st_nlink != 1 || entry.st.st_uid != runner) return;
  // OpenWalked takes the directory from the walk; this one is borrowed, not owned.
  entry.directory = Fd(sys, ::fcntl(directory.directory.get(), F_DUPFD_CLOEXEC, 0));
  if (!entry.directory.valid()) return;
  Fd file;
  const int flags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (OpenWalked(sys, entry, O_RDONLY | flags, HostOp::kOpenRead, &file) &&
      OpenWalked(sys, entry, O_WRONLY | flags, HostOp::kOpenRead, &file)) {
    return;
  }
  // A live run holds its temporary locked; a file system without locks
  // cannot tell, and keeps it.
  if (sys.Flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  Fd again;
  if (OpenWalked(sys, entry, O_PATH, HostOp::kOpenRead, &again)) return;
  EndSignalsHeld held;
  sys.Unlink(directory.directory.get(), name.c_str());
}

}  // namespace

std::string TemporaryStem(std::string_view base) {
  std::size_t keep = std::min(base.size(), kMaxBaseInTemporary);
  if (keep < base.size()) {
    // Not cut inside a UTF-8 character: three continuation bytes at most.
    const std::size_t lowest = keep > 3 ? keep - 3 : 0;
    while (keep > lowest && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  }
  return std::string(kMarker) + std::string(base.substr(0, keep));
}

std::uint64_t TemporaryNames::Draw() {
  // Seeded at the first draw: most files opened are only read.
  if (!seeded_) {
    seeded_ = true;
    if (getrandom(&state_, sizeof state_, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof state_)) {
      state_ = ClockSeed(this);
    }
  }
  // splitmix64: any seed will do; the exclusive create settles a clash.
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string TemporaryNames::Digits() {
  const std::uint64_t z = Draw();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits(kDigits, '0');
  for (std::size_t i = 0; i < kDigits; ++i) digits[i] = kHex[(z >> (4 * i)) & 0xF];
  return digits;
}

bool IsNameDigits(std::string_view digits) {
  return digits.size() == kDigits && std::all_of(digits.begin(), digits.end(), IsLowerHex);
}

std::string TemporaryNames::Next(std::string_view base) {
  return TemporaryStem(base) + Digits();
}

void RemoveLeftoverTemporaries(Sys& sys, const WalkedName& found) {
  const int fd =
      OpenRetrying(sys, found.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  std::vector<std::string> names;
  {
    Fd listed(sys, fd);
    if (sys.ListDirectory(fd, &names) != 0) return;
  }
  const std::string stem = TemporaryStem(found.name);
  const uid_t runner = sys.EffectiveUser();
  for (const std::string& name : names) {
    if (IsTemporaryName(name, stem)) RemoveIfLeftOver(sys, found, name, runner);
  }
}

}  // namespace yg
