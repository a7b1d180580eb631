#include "keyboard/key_source.h"

#include <poll.h>

#include <cerrno>
#include <utility>

namespace yg {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

TerminalKeySource::TerminalKeySource(int fd, BeforeWait beforeWait, bool rawCp437,
                                     bool lineFeedIsEnter, Sys& sys)
    : sys_(sys),
      fd_(fd),
      beforeWait_(std::move(beforeWait)),
      decoder_(rawCp437, lineFeedIsEnter),
      ended_(fd < 0) {}

void TerminalKeySource::Unread(std::string_view bytes) {
  if (bytes.empty()) return;
  decoder_.Feed(bytes);
  lastByte_ = Clock::now();
}

bool TerminalKeySource::ReadInput(int timeoutMs) {
  if (ended_) return false;
  if (timeoutMs != 0 && beforeWait_) beforeWait_();
  pollfd pfd{fd_, POLLIN, 0};
  int ready = sys_.Poll(&pfd, 1, timeoutMs);
  if (ready < 0) {
    if (errno != EINTR) ended_ = true;
    return false;
  }
  if (ready == 0) return false;
  if ((pfd.revents & POLLNVAL) != 0) {
    ended_ = true;
    return false;
  }
  std::array<char, 256> buffer;
  ssize_t n = sys_.Read(fd_, buffer.data(), buffer.size());
  if (n > 0) {
    decoder_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    lastByte_ = Clock::now();
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;  // the terminal hung up
  return false;
}

std::optional<int> TerminalKeySource::Settle() {
  std::optional<int> wait = decoder_.WaitMs();
  if (!wait) return std::nullopt;
  auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastByte_).count();
  if (waited >= *wait || ended_) {
    decoder_.TimedOut();
    return std::nullopt;
  }
  return static_cast<int>(*wait - waited);
}

void TerminalKeySource::DropUnknown() {
  while (decoder_.HasEvent() && !decoder_.PeekEvent().known) decoder_.TakeEvent();
}

bool TerminalKeySource::KeyWaiting() {
  ReadInput(0);
  Settle();
  DropUnknown();
  return decoder_.HasEvent();
}

bool TerminalKeySource::WaitForEvent(bool knownOnly) {
  for (;;) {
    if (knownOnly) DropUnknown();
    if (decoder_.HasEvent()) return true;
    if (ended_) {
      Settle();
      if (knownOnly) DropUnknown();
      return decoder_.HasEvent();
    }
    std::optional<int> remaining = Settle();
    if (decoder_.HasEvent()) continue;
    ReadInput(remaining.value_or(-1));
  }
}

std::optional<PcKey> TerminalKeySource::NextKey() {
  if (!WaitForEvent(true)) return std::nullopt;
  return decoder_.TakeEvent().key;
}

bool TerminalKeySource::WaitForKey() {
  return WaitForEvent(true);
}

void TerminalKeySource::DiscardWaiting() {
  // What has come goes, a half-received press with it, and nothing is waited
  // for: a byte read while waiting for the rest of that press may be the first
  // of the key the caller waits for next, and would go with it.
  while (ReadInput(0)) {
  }
  decoder_.Reset();
}

void TerminalKeySource::WaitAnyKey() {
  if (WaitForEvent(false)) decoder_.TakeEvent();
}

FdByteSource::FdByteSource(int fd, BeforeWait beforeWait, Sys& sys)
    : sys_(sys), fd_(fd), beforeWait_(std::move(beforeWait)), ended_(fd < 0) {}

std::optional<std::uint8_t> FdByteSource::NextByte() {
  while (at_ == have_) {
    if (ended_) return std::nullopt;
    if (beforeWait_) beforeWait_();
    ssize_t n = sys_.Read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      have_ = static_cast<std::size_t>(n);
      at_ = 0;
    } else if (n < 0 && errno == EAGAIN) {
      // A file descriptor shared with a process that made it non-blocking: nothing has
      // come yet, which is not the end.
      pollfd input{fd_, POLLIN, 0};
      if (sys_.Poll(&input, 1, -1) < 0 && errno != EINTR) ended_ = true;
    } else if (n == 0 || errno != EINTR) {
      ended_ = true;
    }
  }
  return static_cast<std::uint8_t>(buffer_[at_++]);
}

}  // namespace yg
