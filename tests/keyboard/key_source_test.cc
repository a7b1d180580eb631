#include "keyboard/key_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/fault_sys.h"

namespace yg {
namespace {

// The end-of-run prompt drops what came during its pause, then waits for a key.
// A press only half received when the pause ends must not swallow the key
// pressed once the program waits: that key has to end the wait.
TEST(DiscardWaiting, AKeyPressedOnceTheWaitBeginsIsNeverTakenForTheRestOfAPress) {
  for (const std::string_view halfPress :
       {"\x1b", "\x1b\x1b", "\x1b[", "\x1bO", "\x1b[1;", "\x1b[[", "\xc3", "\xe2\x82"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool typed = false;
    const auto typeKey = [&] {
      if (typed) return;
      typed = true;
      ASSERT_EQ(write(fds[1], "k", 1), 1);
    };
    // The key comes the moment the source waits for anything, or else right
    // after the discard, where the prompt's own wait begins.
    TerminalKeySource source(fds[0], typeKey);
    ASSERT_EQ(write(fds[1], halfPress.data(), halfPress.size()),
              static_cast<ssize_t>(halfPress.size()));
    source.DiscardWaiting();
    typeKey();
    close(fds[1]);  // nothing more comes: a swallowed key cannot be waited for
    EXPECT_EQ(source.NextKey(), CharKey('k')) << ::testing::PrintToString(std::string(halfPress));
    close(fds[0]);
  }
}

TEST(DiscardWaiting, DropsWhatCameAndWhatTheCursorQueryLeftWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int waits = 0;
  TerminalKeySource source(fds[0], [&waits] { ++waits; });
  const std::string_view typed = "ab\x1b[A\x1bOP\xc3\xa9\x1b[1";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  source.Unread("x\x1b[");
  source.DiscardWaiting();
  EXPECT_EQ(waits, 0);
  EXPECT_FALSE(source.KeyWaiting());
  close(fds[1]);  // the terminal hangs up: nothing of the above is left
  EXPECT_EQ(source.NextKey(), std::nullopt);
  close(fds[0]);
}

// The terminal's key source, over a pipe in place of the terminal.
class TerminalKeySourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    source_ = std::make_unique<TerminalKeySource>(fds_[0], [this] { ++waits_; });
  }
  void TearDown() override {
    source_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Hangup() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  int waits_ = 0;
  std::unique_ptr<TerminalKeySource> source_;
};

TEST_F(TerminalKeySourceTest, DecodesWhatTheTerminalSends) {
  EXPECT_FALSE(source_->KeyWaiting());
  Send("a\x1b[Db");
  EXPECT_TRUE(source_->KeyWaiting());
  EXPECT_EQ(source_->NextKey(), CharKey('a'));
  EXPECT_EQ(source_->NextKey(), ExtendedKey(scan::kLeft));
  EXPECT_EQ(source_->NextKey(), CharKey('b'));
  EXPECT_FALSE(source_->KeyWaiting());
  EXPECT_EQ(waits_, 0);  // nothing had to be waited for
}

TEST_F(TerminalKeySourceTest, ALoneEscIsAKeyAfterTheWait) {
  Send("\x1b");
  EXPECT_FALSE(source_->KeyWaiting());
  EXPECT_EQ(source_->NextKey(), CharKey(27));
  EXPECT_GE(waits_, 1);  // the screen was painted before the wait
}

TEST_F(TerminalKeySourceTest, ASequenceSplitOverReadsIsOneKey) {
  Send("\x1b[1;");
  EXPECT_FALSE(source_->KeyWaiting());
  Send("5D");
  EXPECT_EQ(source_->NextKey(), ExtendedKey(scan::kCtrlLeft));
}

TEST_F(TerminalKeySourceTest, UnknownSequencesAreNotKeys) {
  Send("\x1b[200~z");
  EXPECT_TRUE(source_->KeyWaiting());
  EXPECT_EQ(source_->NextKey(), CharKey('z'));
}

// Several unknown sequences in one read are no key waiting, and before a real
// key only that key arrives.
TEST_F(TerminalKeySourceTest, SeveralUnknownSequencesInOneReadAreNotKeys) {
  for (const std::string bytes : {"\x1b[200~\x1b[201~", "\x1b[?1;2c\x1b[12;40R\xe2\x82\xac"}) {
    Send(bytes);
    EXPECT_FALSE(source_->KeyWaiting()) << ::testing::PrintToString(bytes);
    Send(bytes + "z");
    EXPECT_EQ(source_->NextKey(), CharKey('z')) << ::testing::PrintToString(bytes);
  }
}

TEST_F(TerminalKeySourceTest, UnreadBytesComeFirst) {
  Send("b");
  source_->Unread("a");
  EXPECT_EQ(source_->NextKey(), CharKey('a'));
  EXPECT_EQ(source_->NextKey(), CharKey('b'));
}

TEST_F(TerminalKeySourceTest, DiscardWaitingDropsEverythingThatCame) {
  Send("abc\x1b[A\x1b[1");
  source_->Unread("x");
  source_->DiscardWaiting();
  EXPECT_FALSE(source_->KeyWaiting());
  Send("z");
  EXPECT_EQ(source_->NextKey(), CharKey('z'));
}

TEST_F(TerminalKeySourceTest, WaitAnyKeyTakesEvenAnUnknownSequenceWhole) {
  Send("\x1b[200~z");
  source_->WaitAnyKey();
  EXPECT_EQ(source_->NextKey(), CharKey('z'));
}

TEST_F(TerminalKeySourceTest, AHungUpTerminalEndsTheInput) {
  Send("q");
  Hangup();
  EXPECT_EQ(source_->NextKey(), CharKey('q'));
  EXPECT_EQ(source_->NextKey(), std::nullopt);
  EXPECT_FALSE(source_->WaitForKey());
  source_->WaitAnyKey();  // returns at once
}

TEST_F(TerminalKeySourceTest, ALoneEscBeforeTheEndIsStillAKey) {
  Send("a\x1b");
  Hangup();
  EXPECT_EQ(source_->NextKey(), CharKey('a'));
  EXPECT_EQ(source_->NextKey(), CharKey(27));
  EXPECT_EQ(source_->NextKey(), std::nullopt);
}

TEST_F(TerminalKeySourceTest, NoTerminalIsInputThatHasEnded) {
  TerminalKeySource none(-1, nullptr);
  EXPECT_FALSE(none.KeyWaiting());
  EXPECT_EQ(none.NextKey(), std::nullopt);
}

// A terminal that hangs up while the program waits for a key, its reads failing
// with EIO from then on: the wait ends instead of trying again forever. A pty
// master gives EIO once its other end is closed, as a hung-up tty does.
TEST(TerminalHangup, ReadErrorEndsAKeyWait) {
  // A wait that never ended would stop the test here, not at the suite's timeout.
  alarm(10);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int other = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(other, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(other, TCSANOW, &raw), 0);
  ASSERT_EQ(write(other, "x", 1), 1);
  TerminalKeySource source(master, nullptr);
  EXPECT_EQ(source.NextKey(), CharKey('x'));
  close(other);
  char byte = 0;
  ASSERT_EQ(read(master, &byte, 1), -1) << "no EIO to test with";
  ASSERT_EQ(errno, EIO);
  EXPECT_EQ(source.NextKey(), std::nullopt);
  EXPECT_FALSE(source.WaitForKey());
  alarm(0);
  close(master);
}

TEST(FdByteSourceTest, ReadsBytesUntilTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "a\0\r", 3), 3);
  close(fds[1]);
  int waits = 0;
  FdByteSource bytes(fds[0], [&waits] { ++waits; });
  EXPECT_EQ(bytes.NextByte(), 'a');
  EXPECT_EQ(bytes.NextByte(), 0);
  EXPECT_EQ(bytes.NextByte(), '\r');
  EXPECT_EQ(bytes.NextByte(), std::nullopt);
  EXPECT_EQ(bytes.NextByte(), std::nullopt);
  EXPECT_GE(waits, 1);
  close(fds[0]);
}

// What a terminal's waits and reads meet: a signal that interrupts them (a
// resize, say), a read that would block, and the EIO of a terminal that has
// hung up. 'x' is waiting each time, and after it the end of the input.
TEST(KeySourceFailures, EachFailureOfAWaitOrARead) {
  using testing::Call;
  struct Case {
    const char* what;
    Call call;
    int err;
    bool keyComes;
  };
  const Case cases[] = {
      {"a wait interrupted by a signal", Call::kPoll, EINTR, true},
      {"a read interrupted by a signal", Call::kRead, EINTR, true},
      {"a read that would block", Call::kRead, EAGAIN, true},
      {"a read after a hang-up", Call::kRead, EIO, false},
      {"a wait that fails", Call::kPoll, ENOMEM, false},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    close(fds[1]);  // and then the end, so that no wait can last
    testing::FaultSys sys;
    sys.FailAt(c.call, 1, c.err);
    TerminalKeySource source(fds[0], nullptr, false, false, sys);
    if (c.keyComes) {
      EXPECT_EQ(source.NextKey(), CharKey('x')) << c.what;
    } else {
      EXPECT_EQ(source.NextKey(), std::nullopt) << c.what;
      EXPECT_FALSE(source.WaitForKey()) << c.what;
    }
    close(fds[0]);
  }
}

TEST(KeySourceFailures, EachFailureOfARedirectedRead) {
  struct Case {
    const char* what;
    int err;
    bool byteComes;
  };
  const Case cases[] = {
      {"a read interrupted by a signal", EINTR, true},
      {"a read that would block", EAGAIN, true},
      {"a read that fails", EIO, false},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    close(fds[1]);
    testing::FaultSys sys;
    sys.FailAt(testing::Call::kRead, 1, c.err);
    FdByteSource bytes(fds[0], nullptr, sys);
    if (c.byteComes) {
      EXPECT_EQ(bytes.NextByte(), 'x') << c.what;
    } else {
      EXPECT_EQ(bytes.NextByte(), std::nullopt) << c.what;
    }
    close(fds[0]);
  }
}

// Standard input handed over non-blocking (the flag belongs to the open pipe,
// which the process that made it shares): the bytes typed later still come.
TEST(KeySourceFailures, ANonBlockingStandardInputWaitsForItsBytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  std::thread writer([&fds] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(fds[1], "ab", 2), 2);
    close(fds[1]);
  });
  FdByteSource bytes(fds[0], nullptr);
  EXPECT_EQ(bytes.NextByte(), 'a');
  EXPECT_EQ(bytes.NextByte(), 'b');
  EXPECT_EQ(bytes.NextByte(), std::nullopt);
  writer.join();
  close(fds[0]);
}

}  // namespace
}  // namespace yg
