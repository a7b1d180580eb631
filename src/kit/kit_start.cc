#include "kit/kit_start.h"

#include <fcntl.h>
#include <unistd.h>

#include "files/journal_recovery.h"
#include "system/write_signals.h"

namespace yg {

void StartKitCommand(Sys& sys) {
  // A standard file descriptor that came closed is /dev/null, so that no file the
  // command opens takes its number and gets the run's text.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int null = sys.Open(AT_FDCWD, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    if (null >= 0 && null != fd) {
      (void)sys.Dup2(null, fd);
      sys.Close(null);
    }
  }
  IgnoreFailedWriteSignals(sys);
  RecoverAsBoardUser(sys, STDOUT_FILENO);
}

}  // namespace yg
