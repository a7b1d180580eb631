#include "app/console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/pty_child.h"

namespace yg {
namespace {

// After a command the terminal is asked where its cursor is; what the user
// types before the answer comes is not lost: the next entry gets it.
TEST(ConsoleOnAPty, KeysTypedWhileTheCursorIsAskedForReachTheEntry) {
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  testing::PtyChild child([&result] {
    close(result[0]);
    Screen screen;
    Console console(screen);
    console.TakeOver();
    TextStore texts;
    Keyboard keyboard = console.MakeKeyboard(texts);
    screen.ClearScreen();
    console.ReleaseScreen();
    console.ReclaimScreen(CommandOutput{});  // what the command printed is not known
    Text line = keyboard.InputLine();
    if (write(result[1], line.bytes().data(), line.size()) < 0) return 3;
    console.RestoreScreen();
    return 0;
  });
  close(result[1]);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.ReadUntil("\x1b[6n")) << child.output();
  child.Type("abc");
  child.Type("\x1b[5;1R");
  child.Type("\r");
  ASSERT_EQ(child.Wait(), 0) << "the entry did not end: " << child.output();
  std::string line;
  char buffer[64];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) {
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(result[0]);
  EXPECT_EQ(line, "abc");
}

}  // namespace
}  // namespace yg
