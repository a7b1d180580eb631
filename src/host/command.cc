#include "host/command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/builtin_copy.h"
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

// Forks the built-in interpreter; 0 or an error number.
std::uint16_t StartBuiltIn(Sys& sys, std::string_view commandText, ReportForm form, pid_t* pid) {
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
    status = RunBuiltInCommand(commandText, sys, STDOUT_FILENO, form);
  } catch (...) {
    // Nothing of the child may unwind into the program's own flow.
  }
  _exit(status);
}

void WaitFor(Sys& sys, pid_t pid) {
  int status = 0;
  // The status is never looked at; ECHILD means someone reaped it already.
  while (sys.WaitPid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

const char* FindComspec(char* const* environment) {
  if (environment == nullptr) return nullptr;
  for (char* const* entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, kComspecPrefix.data(), kComspecPrefix.size()) == 0) {
      return *entry + kComspecPrefix.size();
    }
  }
  return nullptr;
}

void RunCommand(std::string_view commandText, const CommandHost& host,
                const std::source_location& where) {
  if (commandText.size() > kMaxCommandLength) Raise(kIllegalFunctionCall, where);
  const char* interpreter = FindComspec(host.environment);

  host.console.ReleaseScreen();
  std::uint16_t failure = 0;
  {
    KeySignalsIgnored ignored(host.sys);
    pid_t pid = -1;
    try {
      failure = interpreter != nullptr
                    ? StartInterpreter(host.sys, interpreter, commandText, host.environment, &pid)
                    : StartBuiltIn(host.sys, commandText, host.console.StandardOutputForm(), &pid);
    } catch (const std::bad_alloc&) {
      failure = kOutOfMemory;
    }
    if (failure == 0) WaitFor(host.sys, pid);
  }
  host.console.ReclaimScreen();
  if (failure != 0) Raise(failure, where);
}

}  // namespace yg
