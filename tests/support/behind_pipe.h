// Standard output shared with a process that made it non-blocking, nearly full
// and its reader behind: what a write meets when the run's output goes to a
// slow pipe. A test's body runs in a child whose fd 1 is such a pipe; the body
// must not use the test framework, which lives in the parent.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace yg::testing {

struct BehindPipeRun {
  bool started = false;
  int status = -1;      // the child's wait status
  std::string written;  // what the child wrote after the backlog
};

// The pipe is left `room` bytes short of full, so that the body's writes meet
// EAGAIN until the reader, 50 ms behind, has begun to read.
inline BehindPipeRun RunWithStandardOutputBehind(const std::function<void()>& body,
                                                 std::size_t room = 8) {
  BehindPipeRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const int size = fcntl(fds[1], F_GETPIPE_SZ);
  const std::string backlog(size > static_cast<int>(room) ? size - room : 0, '.');
  const bool ready =
      !backlog.empty() && fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK) == 0 &&
      write(fds[1], backlog.data(), backlog.size()) == static_cast<ssize_t>(backlog.size());
  std::fflush(stdout);
  const pid_t pid = ready ? fork() : -1;
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    body();
    _exit(0);
  }
  close(fds[1]);
  if (pid > 0) {
    run.started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader behind
    std::string read;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      read.append(buffer, static_cast<std::size_t>(n));
    }
    waitpid(pid, &run.status, 0);
    run.written = read.substr(std::min(backlog.size(), read.size()));
  }
  close(fds[0]);
  return run;
}

}  // namespace yg::testing
