#include "system/write_signals.h"

#include <signal.h>

namespace yg {

void IgnoreFailedWriteSignals(Sys& sys) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A reader of our standard output that goes away must not end the run.
  sys.SigAction(SIGPIPE, &ignore, nullptr);
  // A file-size limit fails the write, which is then reported as a full disk.
  sys.SigAction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace yg
