// Journals of a write in place as a test plants them, as a killed run, another
// user or another process might leave them (a head, old bytes, a lock held),
// and finds them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/byte_copy.h"
#include "files/journal.h"
#include "files/journal_format.h"
#include "support/temp_folder.h"

namespace yg::testing {

// The head a writer of `path` would write over `old`, about to write `next`.
inline JournalHead HeadFor(const std::string& path, const std::string& old,
                           const std::string& next) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) ADD_FAILURE() << "no " << path;
  JournalHead head;
  head.target = path;
  head.device = st.st_dev;
  head.inode = st.st_ino;
  head.oldSize = static_cast<off_t>(old.size());
  head.newSize = static_cast<off_t>(next.size());
  ByteSum newSum;
  newSum.Add(next.data(), next.size());
  head.newSum = newSum.value();
  ByteSum oldSum;
  oldSum.Add(old.data(), old.size());
  head.oldSum = oldSum.value();
  return head;
}

// Writes a journal of `head` and `old` at `at`, mode 0600.
inline void PlantJournal(const std::string& at, const JournalHead& head, const std::string& old) {
  const std::string bytes = EncodeJournalHead(head) + old;
  const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "cannot plant " << at;
  }
  ::close(fd);
}

// The mark that a writer leaves in a scratch directory `folder` before its
// journal goes there.
inline void PlantMark(const std::string& folder) {
  const std::string mark = folder + "/" + JournalsMarkName(::geteuid());
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) ADD_FAILURE() << "cannot plant " << mark;
  ::close(fd);
}

// A journal's name in `folder`.
inline std::string JournalIn(const std::string& folder, const char* digits = "0123456789abcdef") {
  return folder + "/" + JournalName(digits);
}

// The names in `folder` that are journals'.
inline std::vector<std::string> JournalsIn(const TempFolder& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (IsJournalName(name)) found.push_back(name);
  }
  return found;
}

// Holds a file's lock (flock) for its life, as a live run holds its journal's.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock " << path;
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace yg::testing
