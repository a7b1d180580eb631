#include "keyboard/key_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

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
    EXPECT_EQ(source.NextKey(), CharKey('k')) << testing::PrintToString(std::string(halfPress));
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

}  // namespace
}  // namespace yg
