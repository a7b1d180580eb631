#include "files/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "files/temporary_names.h"
#include "system/end_signals.h"
#include "system/host_fault.h"

namespace yg {
namespace {

constexpr int kNamedTries = 20;
// Leaves room for "yulegram-" and the digits within a name of 255 bytes.
constexpr std::size_t kMaxLabel = 200;

// A named file that is gone from its folder before any signal can end the run.
int OpenNamedAndUnlink(Sys& sys, const std::string& folder) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int err = EEXIST;
  for (int attempt = 0; attempt < kNamedTries; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "/.yulegram-%d-%08lx", static_cast<int>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec) + static_cast<unsigned long>(attempt));
    const std::string path = folder + name;
    EndSignalsHeld held;
    const int fd =
        OpenRetrying(sys, AT_FDCWD, path.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      sys.Unlink(AT_FDCWD, path.c_str());
      return fd;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  errno = err;
  return -1;
}

// Links an unnamed file at `path`: through /proc, or through its handle
// where there is none.
int LinkAt(Sys& sys, int fd, const std::string& path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  int rc = sys.Linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  if (rc != 0 && errno == ENOENT) rc = sys.Linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  return rc;
}

// Copies `size` bytes of `from` into a new file at `path`, gone again when
// not all of them go in: 0, or the errno of the create (EEXIST: the name was
// taken) or of the copy.
int CopyTo(Sys& sys, int from, off_t size, const std::string& path) {
  const int to =
      OpenRetrying(sys, AT_FDCWD, path.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (to < 0) return errno;
  Handle copy(sys, to);
  std::vector<char> block(64 * 1024);
  off_t done = 0;
  int err = 0;
  while (done < size && err == 0) {
    const ssize_t n = sys.Pread(from, block.data(), block.size(), done);
    if (n < 0 && errno == EINTR) continue;
    const auto got = static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    if (n <= 0 || WriteWhole(sys, to, std::string_view(block.data(), got)) != got) {
      err = n == 0 ? EIO : errno;
    }
    done += static_cast<off_t>(got);
  }
  if (err == 0 && sys.Fsync(to) != 0) err = errno;
  if (err != 0) sys.Unlink(AT_FDCWD, path.c_str());
  return err == EEXIST ? EIO : err;
}

}  // namespace

std::string KeepScratch(Sys& sys, int fd, off_t size, const std::string& folder,
                        std::string_view label) {
  TemporaryNames digits;
  const std::string start = folder + (folder.ends_with('/') ? "" : "/") + "yulegram-" +
                            std::string(label.substr(0, kMaxLabel)) + "-";
  bool linkable = true;
  for (int attempt = 0; attempt < kNamedTries; ++attempt) {
    const std::string path = start + digits.Digits();
    if (linkable && LinkAt(sys, fd, path) == 0) return path;
    if (linkable && errno == EEXIST) continue;
    // A file that had a name and lost it cannot be linked again.
    linkable = false;
    const int err = CopyTo(sys, fd, size, path);
    if (err == 0) return path;
    if (err != EEXIST) break;
  }
  return "";
}

std::optional<int> OpenScratch(Sys& sys, Handle* file, std::string* folder) {
  std::vector<std::string> folders;
  const char* tmpdir = getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') folders.emplace_back(tmpdir);
  folders.emplace_back("/var/tmp");
  folders.emplace_back("/tmp");
  int err = ENOENT;
  for (const std::string& place : folders) {
    int fd =
        OpenRetrying(sys, AT_FDCWD, place.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && NoUnnamedFilesHere(errno)) {
      fd = OpenNamedAndUnlink(sys, place);
    }
    if (fd >= 0) {
      *file = Handle(sys, fd);
      if (folder != nullptr) *folder = place;
      return std::nullopt;
    }
    err = errno;
  }
  return err;
}

}  // namespace yg
