/*
 * Picks directories for scratch files and opens a file there that has no name by the time the
 * caller gets it. OpenScratch goes through ScratchDirectories in order, asking each for an unnamed
 * file and turning to OpenNamedAndUnlink only where that kind is not supported.
 */
#include "files/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "system/end_signals.h"
#include "system/host_fault.h"

namespace yg {
namespace {

constexpr int kNamedTries = 20;
constexpr const char* kVarTmp = "/var/tmp";
constexpr const char* kTmp = "/tmp";

// $TMPDIR, or null when it is unset or empty.
const char* TmpdirSetting() {
  const char* tmpdir = getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : nullptr;
}

// A named file that is gone from its directory before any signal can end the run.
int OpenNamedAndUnlink(Sys& sys, const std::string& directory) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int err = EEXIST;
  for (int attempt = 0; attempt < kNamedTries; ++attempt) {
    char name[64];
    // The attempt is added to the clock's nanoseconds, so each try has a new name: 255 gives
    // 000000ff, the next try 00000100.
    std::snprintf(name, sizeof name, "/.yulegram-%d-%08lx", static_cast<int>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec) + static_cast<unsigned long>(attempt));
    const std::string path = directory + name;
    EndSignalsHeld held;
    const int fd =
        OpenRetrying(sys, AT_FDCWD, path.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The open file descriptor keeps the file alive without its name; closing it frees the
      // bytes.
      sys.Unlink(AT_FDCWD, path.c_str());
      return fd;
    }
    err = errno;
    // Only a name already taken is worth another try; a full or read-only directory would refuse
    // the next name too.
    if (err != EEXIST) break;
  }
  // Set again because the caller reads errno, which releasing the signals may have changed since
  // the open.
  errno = err;
  return -1;
}

}  // namespace

std::vector<std::string> ScratchDirectories() {
  std::vector<std::string> directories;
  if (const char* tmpdir = TmpdirSetting()) directories.emplace_back(tmpdir);
  directories.emplace_back(kVarTmp);
  directories.emplace_back(kTmp);
  return directories;
}

std::string ScratchBase() {
  const char* tmpdir = TmpdirSetting();
  return tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : kTmp;
}

std::optional<int> OpenScratch(Sys& sys, Fd* file) {
  int err = ENOENT;
  for (const std::string& place : ScratchDirectories()) {
    int fd =
        OpenRetrying(sys, AT_FDCWD, place.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, 0600);
    // Other errors, such as a missing directory, skip the named try and move on to the next place.
    if (fd < 0 && NoUnnamedFilesHere(errno)) {
      fd = OpenNamedAndUnlink(sys, place);
    }
    if (fd >= 0) {
      *file = Fd(sys, fd);
      return std::nullopt;
    }
    err = errno;
  }
  return err;
}

}  // namespace yg
