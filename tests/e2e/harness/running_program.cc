#include "harness/running_program.h"

#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

extern char** environ;

namespace yg::e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

std::map<std::string, std::string> ChildEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TERM"] = "xterm";
  // The emulated terminal is UTF-8, whatever the test's own locale.
  env["LANG"] = "C.UTF-8";
  env.erase("LC_ALL");
  env.erase("LC_CTYPE");
  if (!options.fakeTime.empty()) {
    env["LD_PRELOAD"] = FakeTimeLibrary();
    env["FAKETIME"] = options.fakeTime;
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // The sanitizer runtime refuses to start behind a preloaded library otherwise.
    std::string& asan = env["ASAN_OPTIONS"];
    asan += asan.empty() ? "verify_asan_link_order=0" : ":verify_asan_link_order=0";
  }
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& name : options.unsetEnv) env.erase(name);
  return env;
}

// Linux x86-64 numbers of the calls a process sleeps in while it waits for input.
const std::set<long> kInputWaitCalls = {
    0 /*read*/,         7 /*poll*/,       17 /*pread64*/, 23 /*select*/,
    232 /*epoll_wait*/, 270 /*pselect6*/, 271 /*ppoll*/,  281 /*epoll_pwait*/};

// And those it sleeps in for a pause.
const std::set<long> kPauseCalls = {35 /*nanosleep*/, 230 /*clock_nanosleep*/};

// The call the process sleeps in, or -1 when it is not asleep.
long SleepingCall(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string statLine;
  std::getline(stat, statLine);
  auto close = statLine.rfind(')');
  if (close == std::string::npos || close + 2 >= statLine.size() || statLine[close + 2] != 'S') {
    return -1;
  }
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(syscall >> number)) return -1;
  return number;
}

bool SleepsInInputWait(pid_t pid) {
  return kInputWaitCalls.count(SleepingCall(pid)) != 0;
}

// In the session leader's child: the rest of the start goes on in a grandchild
// in a process group of its own, as a shell starts a job with &, while this
// process stays in the foreground group and ends as the job ends. A stopped
// job is killed and told by the exit status kStoppedExit + the signal.
constexpr int kStoppedExit = 200;

void RunAsBackgroundJob() {
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setpgid(0, 0);
    return;
  }
  setpgid(job, job);
  close_range(0, ~0U, 0);
  int raw = 0;
  while (waitpid(job, &raw, WUNTRACED) < 0 && errno == EINTR) {
  }
  if (WIFSTOPPED(raw)) {
    kill(job, SIGKILL);
    _exit(kStoppedExit + WSTOPSIG(raw));
  }
  if (WIFSIGNALED(raw)) {
    signal(WTERMSIG(raw), SIG_DFL);
    kill(getpid(), WTERMSIG(raw));
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 126);
}

// libfaketime keeps a shared clock under /dev/shm named after the pid of the
// process that loads it first, and fails, saying so on the screen, when names of
// that pid are left from an earlier process that was killed: pids come round
// again. Called in the child that is about to exec, whose pid they would be.
void ForgetStaleFakeClock() {
  char name[64];
  snprintf(name, sizeof name, "/faketime_shm_%d", static_cast<int>(getpid()));
  shm_unlink(name);
  snprintf(name, sizeof name, "/faketime_sem_%d", static_cast<int>(getpid()));
  sem_unlink(name);
}

// The bytes of an ELF file that say what it runs on: its class and byte order
// (e_ident[4..5]) and its machine (e_machine); empty when it cannot be read.
std::string ElfKind(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char header[20];
  if (!file.read(header, sizeof header)) return "";
  return std::string(header + 4, 2) + std::string(header + 18, 2);
}

// Everything the child needs, made before the fork.
struct ChildPlan {
  std::vector<std::string> argStore;
  std::vector<char*> argv;
  std::vector<std::string> envStore;
  std::vector<char*> envp;
  std::string stdinPath;   // empty: the terminal
  std::string stdoutPath;  // empty: the terminal, or the stdout pipe
  int slave = -1;          // the pty's other end; -1 without a terminal
  int out = -1;            // the pipes without a terminal
  int err = -1;
  std::string workDir;
  bool backgroundJob = false;
  bool fakeTime = false;
};

ChildPlan PlanChild(const RunOptions& options, int slave) {
  ChildPlan plan;
  plan.argStore.push_back(options.binary);
  plan.argStore.insert(plan.argStore.end(), options.args.begin(), options.args.end());
  for (auto& a : plan.argStore) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  for (const auto& [name, value] : ChildEnvironment(options)) {
    plan.envStore.push_back(name + "=" + value);
  }
  for (auto& e : plan.envStore) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  plan.stdinPath =
      options.stdinPath.empty() && options.noTerminal ? "/dev/null" : options.stdinPath;
  plan.stdoutPath = options.stdoutPath;
  plan.slave = slave;
  plan.workDir = options.workDir;
  plan.backgroundJob = options.backgroundJob;
  plan.fakeTime = !options.fakeTime.empty();
  return plan;
}

// In the child: a session of its own with the pty as its controlling terminal,
// the standard streams in place, then the program.
[[noreturn]] void BecomeTheProgram(const ChildPlan& plan) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  setsid();
  if (plan.slave >= 0 && ioctl(plan.slave, TIOCSCTTY, 0) != 0) _exit(126);
  if (plan.backgroundJob && plan.slave >= 0) RunAsBackgroundJob();
  const int in = plan.stdinPath.empty() ? plan.slave : ::open(plan.stdinPath.c_str(), O_RDONLY);
  const int out = !plan.stdoutPath.empty()
                      ? ::open(plan.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                  : plan.slave >= 0 ? plan.slave
                                    : plan.out;
  const int err = plan.slave >= 0 ? plan.slave : plan.err;
  if (in < 0 || out < 0 || err < 0) _exit(126);
  // dup2 clears close-on-exec on the copies.
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  close_range(3, ~0U, 0);
  if (!plan.workDir.empty() && chdir(plan.workDir.c_str()) != 0) _exit(126);
  if (plan.fakeTime) ForgetStaleFakeClock();
  execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  const char msg[] = "harness: exec failed\n";
  if (write(2, msg, sizeof msg - 1) < 0) _exit(127);
  _exit(127);
}

}  // namespace

const std::string& FakeTimeLibrary() {
  static const std::string library = [] {
    const std::string own = ElfKind("/proc/self/exe");
    std::string found;
    for (const char* pattern :
         {"/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib64/faketime/libfaketime.so.1",
          "/usr/lib/faketime/libfaketime.so.1"}) {
      glob_t matches{};
      if (glob(pattern, 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc && found.empty(); ++i) {
          if (!own.empty() && ElfKind(matches.gl_pathv[i]) == own) found = matches.gl_pathv[i];
        }
      }
      globfree(&matches);
      if (!found.empty()) break;
    }
    return found;
  }();
  return library;
}

std::string ExitStatus::Describe() const {
  std::ostringstream out;
  if (timedOut) out << "timed out and killed; ";
  if (stoppedBy != 0) out << "stopped by " << strsignal(stoppedBy) << " and killed; ";
  if (exited) {
    out << "exit status " << code;
  } else if (signal != 0) {
    out << "killed by signal " << signal << " (" << strsignal(signal) << ")";
  } else {
    out << "not ended";
  }
  return out.str();
}

RunningProgram::RunningProgram(RunOptions options)
    : screen_(std::make_unique<VirtualTerminal>(options.rows, options.cols, options.blanks)) {
  Start(options);
}

RunningProgram::~RunningProgram() {
  if (!reaped_) KillAndReap();
  for (auto& stream : streams_) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  if (master_ >= 0) ::close(master_);
}

void RunningProgram::Start(const RunOptions& options) {
  answerQueries_ = options.answerQueries;
  backgroundJob_ = options.backgroundJob;
  if (!options.fakeTime.empty() && FakeTimeLibrary().empty()) {
    NotStarted("no libfaketime.so.1 for this machine's architecture (apt-get install faketime)");
    return;
  }
  int slave = -1;
  if (!options.noTerminal) {
    slave = OpenTerminal(options);
    if (slave < 0) {
      NotStarted(std::string("no pseudo-terminal: ") + strerror(errno));
      return;
    }
  }
  StartChild(options, slave);
}

void RunningProgram::NotStarted(const std::string& why) {
  ADD_FAILURE() << why;
  reaped_ = true;
  status_ = ExitStatus{true, 127, 0, false};
}

int RunningProgram::OpenTerminal(const RunOptions& options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return -1;
  const int slave = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  ioctl(master_, TIOCSWINSZ, &size);
  // A usual cooked terminal, so that what the program gives back can be compared.
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_iflag |= ICRNL | IXON;
  modes.c_oflag |= OPOST | ONLCR;
  if (!options.outputProcessing) modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  tcsetattr(slave, TCSANOW, &modes);
  tcgetattr(master_, &initialModes_);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  streams_.push_back(Stream{master_, nullptr});
  return slave;
}

void RunningProgram::StartChild(const RunOptions& options, int slave) {
  ChildPlan plan = PlanChild(options, slave);
  if (options.noTerminal) {
    int pipes[2] = {-1, -1};
    if (options.stdoutPath.empty() && pipe2(pipes, O_CLOEXEC) == 0) {
      streams_.push_back(Stream{pipes[0], &capturedStdout_});
      plan.out = pipes[1];
    }
    if (pipe2(pipes, O_CLOEXEC) == 0) {
      streams_.push_back(Stream{pipes[0], &capturedStderr_});
      plan.err = pipes[1];
    }
  }
  pid_ = fork();
  if (pid_ == 0) BecomeTheProgram(plan);
  for (int fd : {slave, plan.out, plan.err}) {
    if (fd >= 0) ::close(fd);
  }
  if (pid_ < 0) NotStarted(std::string("fork failed: ") + strerror(errno));
}

bool RunningProgram::Pump(std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (const auto& stream : streams_) {
    if (stream.fd >= 0) fds.push_back(pollfd{stream.fd, POLLIN, 0});
  }
  if (fds.empty()) return false;
  if (poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0) return false;
  bool got = false;
  for (const auto& p : fds) {
    if (p.revents == 0) continue;
    for (auto& stream : streams_) {
      if (stream.fd != p.fd) continue;
      char buffer[65536];
      ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
      if (n > 0) {
        got = true;
        if (stream.sink != nullptr) {
          stream.sink->append(buffer, static_cast<std::size_t>(n));
        } else {
          screen_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
          std::string answers = screen_->TakeAnswers();
          if (!answers.empty() && answerQueries_) Type(answers);
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // EIO on the master: every slave end is closed and all output is read.
        if (stream.fd != master_) ::close(stream.fd);
        stream.fd = -1;
      }
    }
  }
  return got;
}

bool RunningProgram::AllStreamsClosed() const {
  for (const auto& stream : streams_) {
    if (stream.fd >= 0) return false;
  }
  return true;
}

void RunningProgram::Type(std::string_view bytes) {
  if (master_ < 0) {
    ADD_FAILURE() << "typing without a terminal";
    return;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) {
        ADD_FAILURE() << "the terminal takes no more input";
        return;
      }
    } else if (n < 0 && errno != EINTR) {
      return;  // the program has gone; nothing reads the keys any more
    }
  }
}

bool RunningProgram::WaitFor(const std::function<bool(const VirtualTerminal&)>& condition,
                             std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    if (condition(*screen_)) return true;
    if (Clock::now() >= deadline) return false;
    if (AllStreamsClosed()) {
      Reap(false);
      if (reaped_) return condition(*screen_);
      usleep(2000);
      continue;
    }
    Pump(std::min(Remaining(deadline), std::chrono::milliseconds(50)));
  }
}

bool RunningProgram::WaitForText(std::string_view utf8, std::chrono::milliseconds timeout) {
  return WaitFor([utf8](const VirtualTerminal& t) { return t.Contains(utf8); }, timeout);
}

bool RunningProgram::WaitUntilReading(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    Reap(false);
    if (reaped_) return false;
    if (SleepsInInputWait(pid_)) {
      // What was written before the wait may still be on its way through the pty.
      while (Pump(std::chrono::milliseconds(20))) {
      }
      if (SleepsInInputWait(pid_)) return true;
    }
    Pump(std::chrono::milliseconds(5));
  }
  return false;
}

bool RunningProgram::SleepsInAPause() {
  Reap(false);
  return !reaped_ && kPauseCalls.count(SleepingCall(pid_)) != 0;
}

void RunningProgram::Signal(int sig) {
  if (!reaped_) kill(pid_, sig);
}

void RunningProgram::Resize(int rows, int cols) {
  screen_->Resize(rows, cols);
  if (master_ >= 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }
}

void RunningProgram::Reap(bool block) {
  if (reaped_) return;
  int raw = 0;
  pid_t got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  if (got != pid_) return;
  reaped_ = true;
  status_.exited = WIFEXITED(raw);
  status_.code = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  status_.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  if (backgroundJob_ && status_.exited && status_.code > kStoppedExit &&
      status_.code < kStoppedExit + 32) {  // the stop signals are below 32; 255 is not one
    status_.stoppedBy = status_.code - kStoppedExit;
    status_.exited = false;
  }
}

void RunningProgram::KillAndReap() {
  kill(pid_, SIGKILL);
  Reap(true);
}

ExitStatus RunningProgram::WaitExit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!reaped_ || !AllStreamsClosed()) {
    Reap(false);
    if (Clock::now() >= deadline) {
      // A command the program started may hold the terminal after the program
      // itself has ended; that is not a hang of the program.
      if (!reaped_) {
        KillAndReap();
        status_.timedOut = true;
      }
      break;
    }
    if (AllStreamsClosed()) {
      Pump(std::chrono::milliseconds(0));
      usleep(2000);
    } else {
      Pump(std::min(Remaining(deadline), std::chrono::milliseconds(50)));
    }
  }
  return status_;
}

termios RunningProgram::TerminalModes() const {
  termios modes{};
  if (master_ >= 0) tcgetattr(master_, &modes);
  return modes;
}

RunOptions Bash(const std::string& script) {
  RunOptions options;
  options.binary = "/bin/bash";
  options.args = {"--norc", "--noprofile", "-c", script};
  return options;
}

void ExpectModesAsFound(const RunningProgram& program) {
  const termios now = program.TerminalModes();
  const termios& before = program.initialModes();
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

void ExpectTerminalGivenBack(const RunningProgram& program) {
  ExpectModesAsFound(program);
  const VirtualTerminal& t = program.screen();
  EXPECT_TRUE(t.cursorVisible());
  EXPECT_EQ(t.cursorShape(), TerminalCursorShape::kBlock) << "the default shape";
  EXPECT_TRUE(t.ProbeAutowrap());
  EXPECT_EQ(t.ProbeScrollRegion(), (VirtualTerminal::Rows{1, t.rows()}));
}

}  // namespace yg::e2e
