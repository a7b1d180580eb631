#include "command/command.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "command/builtin_copy.h"
#include "runtime/failure.h"

namespace yg {
namespace {

constexpr std::string_view kComspecPrefix = "COMSPEC=";

// Signals the interpreter starts with in their default handling, whatever the
// program did with them.
constexpr int kDefaultedSignals[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGTSTP,
                                     SIGTTIN, SIGTTOU, SIGCHLD, SIGXFSZ};

std::uint16_t StartFailure(int err) {
  return err == ENOMEM || err == EAGAIN ? kOutOfMemory : kIllegalFunctionCall;
}

// While the command runs, the program ignores the keyboard's interrupt and
// quit keys and puts back what it had afterwards: a COMSPEC interpreter takes
// them for itself, and the built-in copy, all or nothing (a rename, or the
// write in place's journal), has nothing to cut short.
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

void WaitFor(Sys& sys, pid_t pid) {
  int status = 0;
  // The status is never looked at; ECHILD means someone reaped it already.
  (void)WaitPidRetrying(sys, pid, &status, 0);
}

// The built-in interpreter, run in this process; its report goes out on
// standard output from here, so that the console knows what it printed: the
// bytes that reached it.
std::string RunBuiltIn(Sys& sys, std::string_view commandText, GlyphForm form) {
  std::string line;
  try {
    line = RunBuiltInCommand(commandText, sys, form).line;
  } catch (const std::bad_alloc&) {
    // As a command's process that died of it: no report, and the run goes on.
  }
  line.resize(WriteWhole(sys, STDOUT_FILENO, line));  // the rest: nobody to tell
  return line;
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
    if (interpreter != nullptr) {
      pid_t pid = -1;
      try {
        failure = StartInterpreter(host.sys, interpreter, commandText, host.environment, &pid);
      } catch (const std::bad_alloc&) {
        failure = kOutOfMemory;
      }
      if (failure == 0) WaitFor(host.sys, pid);
    } else {
      printed.bytes = RunBuiltIn(host.sys, commandText, host.console.StandardOutputForm());
      printed.known = true;
    }
  }
  host.console.ReclaimScreen(printed);
  if (failure != 0) Raise(failure, where);
}

}  // namespace yg
