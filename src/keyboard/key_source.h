// Where keys come from: the terminal's keyboard, or the bytes of standard
// input when it is not the console.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "keyboard/key_decoder.h"
#include "keyboard/pc_key.h"
#include "system/sys.h"

namespace yg {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Whether a key is waiting; never blocks.
  virtual bool KeyWaiting() = 0;
  // The next key, waiting for it if need be; none once the input has ended.
  virtual std::optional<PcKey> NextKey() = 0;
  // Blocks until a key is waiting, without taking it; false once the input has ended.
  virtual bool WaitForKey() = 0;
  // Drops every key that has come and not been taken, a press only half
  // received included; never blocks.
  virtual void DiscardWaiting() = 0;
  // Blocks until any one key press has come, one that stands for no PC key
  // included, and consumes it whole; returns at once if the input has ended.
  virtual void WaitAnyKey() = 0;
};

// Redirected standard input, a byte at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte; none once the input has ended.
  virtual std::optional<std::uint8_t> NextByte() = 0;
};

// Called before any wait that may block, so that the screen is painted first.
using BeforeWait = std::function<void()>;

// The keyboard of the terminal behind fd (a tty in the program's raw mode).
// A wait that a signal interrupts, or a read that would block, goes on; any
// other failure (EIO once the terminal has hung up) and the end of the input
// end the input.
class TerminalKeySource final : public KeySource {
 public:
  // fd -1 stands for no terminal: the input has ended from the start. The two
  // flags are the key decoder's; the reads and waits go through sys.
  TerminalKeySource(int fd, BeforeWait beforeWait, bool rawCp437 = false,
                    bool lineFeedIsEnter = false, Sys& sys = RealSys());

  // Bytes that the terminal layer read while it waited for an answer of the
  // terminal; they come before anything still to be read.
  void Unread(std::string_view bytes);

  bool KeyWaiting() override;
  std::optional<PcKey> NextKey() override;
  bool WaitForKey() override;
  void DiscardWaiting() override;
  void WaitAnyKey() override;

 private:
  // Waits for an event of the decoder (known only, or any); false when the
  // input ended first.
  bool WaitForEvent(bool knownOnly);
  // Reads what the terminal has sent, waiting up to timeoutMs (-1: no limit)
  // for the first byte; true when bytes came.
  bool ReadInput(int timeoutMs);
  // Lets the decoder settle a half-received press whose wait has run out.
  // Returns the milliseconds still to wait for it, or none.
  std::optional<int> Settle();
  void DropUnknown();

  Sys& sys_;
  int fd_;
  BeforeWait beforeWait_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point lastByte_;
  bool ended_ = false;
};

// A read that a signal interrupts, or that would block (a file descriptor shared with a
// process that made it non-blocking), goes on; the end of the input or any
// other failure ends it.
class FdByteSource final : public ByteSource {
 public:
  FdByteSource(int fd, BeforeWait beforeWait, Sys& sys = RealSys());
  std::optional<std::uint8_t> NextByte() override;

 private:
  Sys& sys_;
  int fd_;
  BeforeWait beforeWait_;
  std::array<char, 512> buffer_{};
  std::size_t have_ = 0;
  std::size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace yg
