// What the tests of the output file and of its two ways share: the old screen
// a file holds before, a whole write through an OutputFile, a piece of a test
// run in a child, for the runs that end by a signal, and the place of the
// scratch files for a test's life.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "files/output_file.h"
#include "system/host_fault.h"

namespace yg::testing {

inline std::string OldScreen() {
  return std::string(3000, 'o') + "end of the old screen";
}

inline std::optional<HostFault> WriteWholeFile(OutputFile& out, const std::string& name,
                                               const std::string& bytes) {
  if (auto fault = out.Open(name)) return fault;
  if (auto fault = out.Write(bytes.data(), bytes.size())) return fault;
  return out.Commit();
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Sets TMPDIR for a test's life, so that the places the scratch files may go
// are known: TMPDIR, /var/tmp, /tmp.
class ScratchIn {
 public:
  explicit ScratchIn(const std::string& folder) {
    const char* old = ::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScratchIn() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace yg::testing
