// A piece of a test run in a child process whose controlling terminal, standard
// input and standard output are a fresh pseudo-terminal, for the terminal
// layer's own tests. The test holds the other end: it reads what the child
// sent the terminal and types to it. The child's function returns its exit
// status; it must not use the test framework, which lives in the parent.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace yg::testing {

class PtyChild {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PtyChild(const std::function<int()>& body, int rows = 25, int cols = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
    pid_ = fork();
    if (pid_ != 0) return;
    // The child: a session of its own, with the pty as its controlling terminal.
    setsid();
    const int fd = open(slave_.c_str(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
    if (dup2(fd, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    if (fd > STDOUT_FILENO) close(fd);
    setenv("TERM", "xterm", 1);
    _exit(body());
  }
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's end of the pseudo-terminal, for the test to open too.
  const std::string& slaveName() const { return slave_; }
  // Everything the child has sent to the terminal so far.
  const std::string& output() const { return output_; }

  void Type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) return;
  }

  // Reads until the output holds text; false when the time passes first.
  bool ReadUntil(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = Clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      if (!ReadFor(deadline)) return false;
    }
    return true;
  }

  // Waits for the end, reading what comes meanwhile; the wait status, or -1
  // when the child had to be killed.
  int Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) return -1;
      ReadFor(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
    reaped_ = true;
    // What the child wrote before it ended may still wait in the pty.
    while (ReadFor(Clock::now() + std::chrono::milliseconds(50))) {
    }
    return status;
  }

 private:
  bool ReadFor(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buffer[512];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  std::string slave_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

}  // namespace yg::testing
