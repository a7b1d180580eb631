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

}  // namespace

std::vector<std::string> ScratchFolders() {
  std::vector<std::string> folders;
  if (const char* tmpdir = TmpdirSetting()) folders.emplace_back(tmpdir);
  folders.emplace_back(kVarTmp);
  folders.emplace_back(kTmp);
  return folders;
}

std::string ScratchBase() {
  const char* tmpdir = TmpdirSetting();
  return tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : kTmp;
}

std::optional<int> OpenScratch(Sys& sys, Handle* file) {
  int err = ENOENT;
  for (const std::string& place : ScratchFolders()) {
    int fd =
        OpenRetrying(sys, AT_FDCWD, place.c_str(), O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && NoUnnamedFilesHere(errno)) {
      fd = OpenNamedAndUnlink(sys, place);
    }
    if (fd >= 0) {
      *file = Handle(sys, fd);
      return std::nullopt;
    }
    err = errno;
  }
  return err;
}

}  // namespace yg
