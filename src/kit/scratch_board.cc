/*
 * Builds a private temporary folder, fills it with files, lets the process step into it and out
 * again, and deletes it on destruction. Make has to succeed before the other calls, since they
 * work through the path and the folder handle that it sets. Failures come back as text, except in
 * the cleanup, which goes as far as it can and reports nothing.
 */
#include "kit/scratch_board.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/output_file.h"
#include "files/path.h"

namespace yg {
namespace {

constexpr int kNameTries = 20;

std::string Why(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

}  // namespace

// A board whose Make failed or was never called has no valid handle, so nothing is removed. The
// contents go first because a folder must be empty to be removed.
ScratchBoard::~ScratchBoard() {
  if (!folder_.valid()) return;
  RemoveContents(folder_.get(), 0);
  folder_.Reset();
  (void)sys_.RemoveFolder(AT_FDCWD, path_.c_str());
}

std::optional<std::string> ScratchBoard::Make() {
  const char* tmpdir = getenv("TMPDIR");
  const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Starting at EEXIST lets the loop begin; after that only a name already taken earns another
  // try, and any other error ends it.
  int err = EEXIST;
  for (int attempt = 0; attempt < kNameTries && err == EEXIST; ++attempt) {
    char name[64];
    // The attempt is added to the one clock reading, so each try gets a new name: nanoseconds 255
    // give 000000ff, then 00000100.
    std::snprintf(name, sizeof name, "/yulegram-preview.%d.%08lx", static_cast<int>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec) + static_cast<unsigned long>(attempt));
    const std::string path = base + name;
    if (sys_.Mkdir(AT_FDCWD, path.c_str(), 0700) != 0) {
      err = errno;
      continue;
    }
    const int fd =
        sys_.Open(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      err = errno;
      (void)sys_.RemoveFolder(AT_FDCWD, path.c_str());
      break;
    }
    path_ = path;
    folder_ = Handle(sys_, fd);
    return std::nullopt;
  }
  return Why("no scratch folder in " + base, err);
}

std::optional<std::string> ScratchBoard::Put(std::string_view name, std::string_view bytes) {
  const std::string folder(FolderPart(name));
  // EEXIST is no failure: an earlier Put may have made the same folder.
  if (!folder.empty() && sys_.Mkdir(folder_.get(), folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Why("cannot make " + folder + " in the scratch board", errno);
  }
  OutputFile out(sys_, OutputFile::Durability::kAtomicOnly);
  const std::string path = path_ + "/" + std::string(name);
  std::optional<HostFault> fault = out.Open(path);
  if (!fault) fault = out.Write(bytes.data(), bytes.size());
  if (!fault) fault = out.Commit();
  if (fault)
    return "cannot write " + std::string(name) + " in the scratch board: " + HostFaultText(*fault);
  return std::nullopt;
}

std::optional<std::string> ScratchBoard::Enter() {
  if (sys_.Fchdir(folder_.get()) != 0) return Why("cannot enter the scratch board", errno);
  return std::nullopt;
}

std::optional<std::string> ScratchBoard::Leave(int back) {
  if (sys_.Fchdir(back) != 0) return Why("cannot go back to the board", errno);
  return std::nullopt;
}

void ScratchBoard::RemoveContents(int folder, int depth) {
  // Opens the folder anew through "." so that listing uses a descriptor of its own and the
  // caller's stays open for the removals below.
  const int listed = sys_.Open(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listed < 0) return;
  std::vector<std::string> names;
  {
    Handle handle(sys_, listed);
    if (sys_.ListFolder(listed, &names) != 0) return;
  }
  for (const std::string& name : names) {
    // Unlink fails on a folder, which is then opened and emptied, but only at depth 0. This
    // matches Put's limit of one folder deep and bounds the recursion.
    if (sys_.Unlink(folder, name.c_str()) == 0 || depth > 0) continue;
    const int inner =
        sys_.Open(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (inner < 0) continue;
    {
      Handle handle(sys_, inner);
      RemoveContents(inner, depth + 1);
    }
    (void)sys_.RemoveFolder(folder, name.c_str());
  }
}

}  // namespace yg
