#include "command/command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "command/builtin_copy.h"
#include "runtime/failure.h"

namespace yg {
namespace {

constexpr std::string_view kComspecPrefix = "COMSPEC=";

// Signals the command starts with in their default handling, whatever the
// program did with them.
constexpr int kDefaultedSignals[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGTSTP,
                                     SIGTTIN, SIGTTOU, SIGCHLD, SIGXFSZ};

std::uint16_t StartFailure(int err) {
  return err == ENOMEM || err == EAGAIN ? kOutOfMemory : kIllegalFunctionCall;
}

// While the command runs, the keyboard's interrupt and quit keys are for it
// alone: the program ignores them and puts back what it had afterwards.
class KeySignalsIgnored {
 public:
  explicit KeySignalsIgnored(Sys& sys) : sys_(sys) {
    ignore_.sa_handler = SIG_IGN;
    sigemptyset(&ignore_.sa_mask);
    savedInt_ = sys_.SigAction(SIGINT, &ignore_, &oldInt_) == 0;
    savedQuit_ = sys_.SigAction(SIGQUIT, &ignore_, &oldQuit_) == 0;
  }
  KeySignalsIgnored(const KeySignalsIgnored&) = delete;
  KeySignalsIgnored& operator=(const KeySignalsIgnored&) = delete;
  ~KeySignalsIgnored() {
    // Ignoring them once more drops any that the program had blocked meanwhile,
    // so that none is acted upon after the command.
    if (savedQuit_) {
      sys_.SigAction(SIGQUIT, &ignore_, nullptr);
      sys_.SigAction(SIGQUIT, &oldQuit_, nullptr);
    }
    if (savedInt_) {
      sys_.SigAction(SIGINT, &ignore_, nullptr);
      sys_.SigAction(SIGINT, &oldInt_, nullptr);
    }
  }

 private:
  Sys& sys_;
  struct sigaction ignore_ {};
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
  bool savedInt_ = false;
  bool savedQuit_ = false;
};

// Starts the named interpreter; 0 or an error number.
std::uint16_t StartInterpreter(Sys& sys, const char* interpreter, std::string_view commandText,
                               char* const* environment, pid_t* pid) {
  if (commandText.find('\0') != std::string_view::npos) return kIllegalFunctionCall;
  std::string program(interpreter);
  std::string slashC("/C");
  std::string text(commandText);
  char* argv[] = {program.data(), slashC.data(), text.data(), nullptr};

  posix_spawnattr_t attr;
  if (int err = posix_spawnattr_init(&attr); err != 0) return StartFailure(err);
  sigset_t defaulted;
  sigemptyset(&defaulted);
  for (int sig : kDefaultedSignals) sigaddset(&defaulted, sig);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attr, &defaulted);
  posix_spawnattr_setsigmask(&attr, &noneBlocked);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int err = sys.Spawn(pid, program.c_str(), &attr, argv, environment);
  posix_spawnattr_destroy(&attr);
  return err == 0 ? 0 : StartFailure(err);
}

// Forks the built-in interpreter, whose report goes to reportFd; 0 or an
// error number.
std::uint16_t StartBuiltIn(Sys& sys, std::string_view commandText, GlyphForm form, int reportFd,
                           pid_t* pid) {
  const pid_t child = sys.Fork();
  if (child < 0) return StartFailure(errno);
  if (child > 0) {
    *pid = child;
    return 0;
  }
  int status = 1;
  try {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig : kDefaultedSignals) sigaction(sig, &standard, nullptr);
    // The built-in copy meets a file-size limit as a failed write and reports it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    status = RunBuiltInCommand(commandText, sys, reportFd, form);
  } catch (...) {
    // Nothing of the child may unwind into the program's own flow.
  }
  _exit(status);
}

void WaitFor(Sys& sys, pid_t pid) {
  int status = 0;
  // The status is never looked at; ECHILD means someone reaped it already.
  (void)WaitPidRetrying(sys, pid, &status, 0);
}

// What the ended child left in the pipe, and then its way to standard output:
// the bytes that reached it.
std::string PassOnReport(Sys& sys, int fd) {
  std::string report;
  char block[512];
  for (;;) {
    const ssize_t n = ReadRetrying(sys, fd, block, sizeof block);
    if (n <= 0) break;
    report.append(block, static_cast<std::size_t>(n));
  }
  report.resize(WriteWhole(sys, STDOUT_FILENO, report));  // the rest: nobody to tell
  return report;
}

}  // namespace

bool IsComspecEntry(const char* entry) {
  return std::strncmp(entry, kComspecPrefix.data(), kComspecPrefix.size()) == 0;
}

const char* FindComspec(char* const* environment) {
  if (environment == nullptr) return nullptr;
  for (char* const* entry = environment; *entry != nullptr; ++entry) {
    if (IsComspecEntry(*entry)) return *entry + kComspecPrefix.size();
  }
  return nullptr;
}

void RunCommand(std::string_view commandText, const CommandHost& host,
                const std::source_location& where) {
  if (commandText.size() > kMaxCommandLength) Raise(kIllegalFunctionCall, where);
  const char* interpreter = host.comspecLeftAside ? nullptr : FindComspec(host.environment);

  host.console.ReleaseScreen();
  std::uint16_t failure = 0;
  CommandOutput printed;
  {
    KeySignalsIgnored ignored(host.sys);
    pid_t pid = -1;
    int report[2] = {-1, -1};
    try {
      if (interpreter != nullptr) {
        failure = StartInterpreter(host.sys, interpreter, commandText, host.environment, &pid);
      } else {
        // Without a pipe the child writes its report itself, and the
        // terminal is asked where it went.
        const bool piped = host.sys.Pipe(report) == 0;
        failure = StartBuiltIn(host.sys, commandText, host.console.StandardOutputForm(),
                               piped ? report[1] : STDOUT_FILENO, &pid);
        if (piped) host.sys.Close(report[1]);
        if (failure == 0 && piped) {
          WaitFor(host.sys, pid);
          pid = -1;
          printed.bytes = PassOnReport(host.sys, report[0]);
          printed.known = true;
        }
        if (piped) host.sys.Close(report[0]);
      }
    } catch (const std::bad_alloc&) {
      failure = kOutOfMemory;
    }
    if (failure == 0 && pid >= 0) WaitFor(host.sys, pid);
  }
  host.console.ReclaimScreen(printed);
  if (failure != 0) Raise(failure, where);
}

}  // namespace yg
