// The built program run on a pseudo-terminal of a chosen size, with the screen
// read back through a VirtualTerminal.
//
//   yg::testing::TempFolder dir;
//   yg::e2e::RunOptions options;
//   options.workDir = dir.path();
//   options.args = {"setup"};
//   yg::e2e::RunningProgram program(options);
//   ASSERT_TRUE(program.WaitForText("Setup")) << program.screen().Dump();
//   ASSERT_TRUE(program.WaitUntilReading());
//   program.Type("C:\\ANSI\r");
//   yg::e2e::ExitStatus status = program.WaitExit();
//   EXPECT_TRUE(status.Ok()) << status.Describe();
//   EXPECT_EQ(program.screen().RowText(1), "...");
//
// The child is a session leader with the pty slave as its controlling terminal
// and, unless told otherwise, as its stdin, stdout and stderr. The harness keeps
// reading the master while it waits, feeds the screen and answers the terminal
// queries (cursor position) as a terminal would. A program still running when
// the RunningProgram goes away is killed; no wait here ever blocks for good.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/virtual_terminal.h"

namespace yg::e2e {

inline constexpr std::chrono::milliseconds kDefaultWait{10000};

// The libfaketime.so.1 of the host's own architecture, which RunOptions::fakeTime
// preloads: of those installed (several with multiarch), the one of the same ELF
// class, byte order and machine as this process. Empty when there is none.
const std::string& FakeTimeLibrary();

struct RunOptions {
  std::vector<std::string> args;  // after the program's name
  // Set in the child's environment on top of the test's own (TERM=xterm and
  // LANG=C.UTF-8, without LC_ALL and LC_CTYPE, unless given).
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unsetEnv;
  std::string workDir;  // empty: the test's current folder
  int rows = 25;
  int cols = 80;
  // How the emulated terminal blanks cells (BlankColour::kDefault: as GNU screen).
  BlankColour blanks = BlankColour::kBackground;
  // Empty: the terminal. Otherwise a file to read ("/dev/null" for an empty stdin).
  std::string stdinPath;
  // Empty: the terminal. Otherwise a file, created or cut to zero length.
  std::string stdoutPath;
  // No controlling terminal at all (setsid, no pty): an empty stdinPath then means
  // /dev/null, stdout without a path and stderr are captured (capturedStdout/Stderr).
  bool noTerminal = false;
  // Non-empty: the run sees this date and time through libfaketime (LD_PRELOAD and
  // FAKETIME, e.g. "@1992-12-22 12:00:00"; monotonic clocks stay real).
  std::string fakeTime;
  // The program runs outside the terminal's foreground process group, as a job
  // started with & from a shell under a session leader that holds the
  // foreground (pid(), Signal and WaitUntilReading then concern that leader).
  bool backgroundJob = false;
  // False: the terminal never answers queries such as CSI 6n (a dumb terminal).
  bool answerQueries = true;
  // False: the pty passes output on unprocessed, as after `stty -opost` (a line
  // feed then moves down alone).
  bool outputProcessing = true;
  std::string binary = YULEGRAM_BINARY;
};

struct ExitStatus {
  bool exited = false;  // ended by itself; code holds the exit status
  int code = -1;
  int signal = 0;         // killed by this signal (exited false)
  int stoppedBy = 0;      // a background job stopped by this signal (then killed)
  bool timedOut = false;  // had to be killed by the harness
  bool Ok() const { return exited && code == 0 && stoppedBy == 0; }
  std::string Describe() const;
};

class RunningProgram {
 public:
  // Starts the program; a failure to start fails the test and leaves a program
  // that has exited with status 127.
  explicit RunningProgram(RunOptions options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // What the terminal shows now (up to the last wait).
  const VirtualTerminal& screen() const { return *screen_; }
  pid_t pid() const { return pid_; }

  // Bytes typed at the terminal (the master side), e.g. "y", "\r", "\x03", "\x1b[A".
  void Type(std::string_view bytes);

  // Keeps reading the program's output until the condition holds; false when the
  // timeout passes, or the program has ended and its output is all read, first.
  bool WaitFor(const std::function<bool(const VirtualTerminal&)>& condition,
               std::chrono::milliseconds timeout = kDefaultWait);
  bool WaitForText(std::string_view utf8, std::chrono::milliseconds timeout = kDefaultWait);
  // Until the program sleeps in a read, poll or select (waiting for input), with
  // its output up to then read into the screen. Type after this when keys typed
  // earlier could be discarded.
  bool WaitUntilReading(std::chrono::milliseconds timeout = kDefaultWait);

  // The program sleeps in a pause of its own (nanosleep), not in a wait for
  // input; false once it has ended.
  bool SleepsInAPause();

  void Signal(int signal);
  // Changes the terminal's size (the kernel sends the program SIGWINCH).
  void Resize(int rows, int cols);

  // Waits for the end and reads all the output; kills the program on timeout.
  ExitStatus WaitExit(std::chrono::milliseconds timeout = kDefaultWait);

  // The pty's modes as the program's side sees them, also after the end.
  termios TerminalModes() const;
  // The modes the pty had before the program started (a usual cooked terminal).
  const termios& initialModes() const { return initialModes_; }

  const std::string& capturedStdout() const { return capturedStdout_; }
  const std::string& capturedStderr() const { return capturedStderr_; }

 private:
  struct Stream {
    int fd = -1;
    std::string* sink = nullptr;  // nullptr: the screen
  };
  void Start(const RunOptions& options);
  // The pty, sized and in a usual cooked mode, with the master read as the
  // screen; returns the other end for the child, or -1.
  int OpenTerminal(const RunOptions& options);
  // Forks and execs the program on slave (-1: without a terminal, its output
  // captured through pipes).
  void StartChild(const RunOptions& options, int slave);
  // Fails the test and leaves a program that has exited with status 127.
  void NotStarted(const std::string& why);
  // Reads what is there within the timeout; false when nothing came.
  bool Pump(std::chrono::milliseconds timeout);
  bool AllStreamsClosed() const;
  void Reap(bool block);
  void KillAndReap();

  std::unique_ptr<VirtualTerminal> screen_;
  int master_ = -1;
  std::vector<Stream> streams_;
  pid_t pid_ = -1;
  bool answerQueries_ = true;
  bool backgroundJob_ = false;
  bool reaped_ = false;
  ExitStatus status_;
  termios initialModes_{};
  std::string capturedStdout_;
  std::string capturedStderr_;
};

// Options that run a bash script instead of the program, for the harness's own
// tests.
RunOptions Bash(const std::string& script);

// The pty's modes are as they were before the run: what a user's shell relies on.
void ExpectModesAsFound(const RunningProgram& program);
// The same, and the screen's state too: the cursor shown in its default shape,
// autowrap on and the whole screen scrolling.
void ExpectTerminalGivenBack(const RunningProgram& program);

}  // namespace yg::e2e
