#include "keyboard/key_actions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace yg {
namespace {

// Control keys whose meaning here is not the one a Unix terminal or an Emacs
// user would expect; the line editor's cases show what each action does.
TEST(KeyActionsTest, ControlKeysKeepTheirPcMeaning) {
  using A = EditAction;
  struct Case {
    const char* situation;
    int code;
    A action;
  };
  const Case cases[] = {
      {"Ctrl-D, the end of input at a Unix prompt, is typed, not an end", 4, A::kType},
      {"Ctrl-Z, the end of a DOS file, is typed too", 26, A::kType},
      {"Ctrl-S and Ctrl-Q, flow control on a serial line, are typed", 19, A::kType},
      {"Ctrl-Q", 17, A::kType},
      {"Ctrl-W, a word rubout in a shell, is typed", 23, A::kType},
      {"Ctrl-A, the start of the line in Emacs, is typed", 1, A::kType},
      {"Ctrl-K goes to the start of the line, it kills nothing", 11, A::kStartOfLine},
      {"Ctrl-E cuts the line at the cursor, it does not go to the end", 5, A::kEraseToEnd},
      {"Ctrl-N goes to the end of the line", 14, A::kEndOfLine},
      {"Ctrl-B and Ctrl-F move by words, not by characters", 2, A::kWordLeft},
      {"Ctrl-F", 6, A::kWordRight},
      {"Ctrl-\\ (a quit at a Unix terminal) moves right", 28, A::kCursorRight},
      {"Ctrl-] moves left", 29, A::kCursorLeft},
      {"Ctrl-R switches insert mode, it searches nothing", 18, A::kInsertToggle},
      {"Ctrl-T shows or hides the function key line", 20, A::kFunctionKeyLine},
      {"Ctrl-L, a redraw in Unix programs, only rings", 12, A::kBell},
      {"Ctrl-J, what Ctrl-Enter sends, does nothing but end insert mode", 10, A::kInsertOff},
      {"Ctrl-H, the Backspace of a terminal that sends BS, deletes left", 8, A::kDeleteLeft},
      {"Esc empties the line, as at the DOS prompt", 27, A::kEraseLine},
      {"Ctrl-6 and Ctrl-minus have no PC meaning and ring", 30, A::kBell},
      {"Ctrl-minus", 31, A::kBell},
      {"Ctrl-Backspace, character 127, is typed as the house glyph, it erases nothing", 127,
       A::kType},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionOf(CharKey(static_cast<std::uint8_t>(c.code)), true), c.action) << c.situation;
  }
  EXPECT_EQ(ActionOf(kCtrlBreak, true), A::kBreak);
  // A NUL byte in redirected input is typed as a block; the keyboard's marks of
  // keys it cannot give (0xFD) are dropped, the same byte from a file is typed.
  EXPECT_EQ(ActionOf(CharKey(0), false), A::kType);
  EXPECT_EQ(TypedChar(CharKey(0), false), 0xFE);
  EXPECT_EQ(ActionOf(CharKey(0xFD), true), A::kDiscard);
  EXPECT_EQ(ActionOf(CharKey(0xFD), false), A::kType);
}

}  // namespace
}  // namespace yg
