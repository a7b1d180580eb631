/*
 * Checks, row by row, how command-line arguments become the single upper-case tail, each in a
 * fresh store.
 */
#include "app/command_tail.h"

#include <gtest/gtest.h>

#include <vector>

namespace yg {
namespace {

TEST(CommandTail, NormalisesAsTheDispatchNeeds) {
  struct Row {
    std::vector<const char*> args;
    std::string_view tail;
  };
  // Leading blanks go but a leading tab and trailing blanks stay, a CR ends the tail, and bytes
  // above 0x7F keep their value.
  const Row rows[] = {
      {{}, ""},
      {{"ansi"}, "ANSI"},
      {{"aNsI"}, "ANSI"},
      {{"   setup"}, "SETUP"},
      {{"ANSI", "X"}, "ANSI X"},
      {{"setup", "ansi"}, "SETUP ANSI"},
      {{"ansi "}, "ANSI "},
      {{"\tansi"}, "\tANSI"},
      {{"ansi\rmore"}, "ANSI"},
      {{"\x82t\xE9"}, "\x82T\xE9"},
      {{" ", "ansi"}, "ANSI"},
  };
  for (const Row& r : rows) {
    TextStore store;
    Text tail = CommandTail(store, r.args);
    EXPECT_EQ(tail.bytes(), r.tail);
  }
}

}  // namespace
}  // namespace yg
