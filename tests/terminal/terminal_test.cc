#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal.h"
#include "text/cp437.h"

namespace yg {
namespace {

TEST(Cp437Test, GlyphSamples) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, U' ', " "},
      {0x01, U'\u263A', "\xe2\x98\xba"},
      {0x07, U'\u2022', "\xe2\x80\xa2"},
      {0x0D, U'\u266A', "\xe2\x99\xaa"},
      {0x1B, U'\u2190', "\xe2\x86\x90"},
      {0x20, U' ', " "},
      {0x41, U'A', "A"},
      {0x7E, U'~', "~"},
      {0x7F, U'\u2302', "\xe2\x8c\x82"},
      {0x80, U'\u00C7', "\xc3\x87"},
      {0x9E, U'\u20A7', "\xe2\x82\xa7"},
      {0xB0, U'\u2591', "\xe2\x96\x91"},
      {0xC4, U'\u2500', "\xe2\x94\x80"},
      {0xE1, U'\u00DF', "\xc3\x9f"},
      {0xFA, U'\u00B7', "\xc2\xb7"},
      {0xFE, U'\u25A0', "\xe2\x96\xa0"},
      {0xFF, U'\u00A0', "\xc2\xa0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int{c.byte};
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int{c.byte};
  }
}

TEST(Cp437Test, EveryGlyphLeadsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(byte)), byte) << b;
  }
}

TEST(Cp437Test, TypedCharactersFromUnicode) {
  EXPECT_EQ(Cp437FromUnicode(U' '), 0x20);
  EXPECT_EQ(Cp437FromUnicode(U'\u00E9'), 0x82);
  EXPECT_EQ(Cp437FromUnicode(U'\u03B2'), 0xE1);
  EXPECT_EQ(Cp437FromUnicode(U'\u2126'), 0xEA);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\u4E00'), std::nullopt);
  EXPECT_EQ(Cp437FromUnicode(U'\0'), std::nullopt);
}

TEST(TerminalTest, CursorReportsFoundAmongTypedBytes) {
  struct Case {
    const char* input;
    bool found;
    int row, col;
    const char* rest;
  };
  const Case cases[] = {
      {"\x1b[12;34R", true, 12, 34, ""},
      {"ab\x1b[3;4Rcd", true, 3, 4, "abcd"},
      {"\x1b[A\x1b[5;61R", true, 5, 61, "\x1b[A"},
      {"\x1b[1;5A\x1b[25;80R\x1b", true, 25, 80, "\x1b[1;5A\x1b"},
      {"\x1b[1;2", false, 0, 0, "\x1b[1;2"},
      {"\x1b[;5R", false, 0, 0, "\x1b[;5R"},
      {"x", false, 0, 0, "x"},
  };
  for (const Case& c : cases) {
    std::string input = c.input;
    int row = 0;
    int col = 0;
    EXPECT_EQ(TakeCursorReport(input, row, col), c.found) << c.input + 1;
    EXPECT_EQ(input, c.rest);
    if (c.found) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(col, c.col);
    }
  }
}

TEST(TerminalTest, Cp437CodeSetNames) {
  for (const char* name : {"CP437", "cp437", "IBM437", "ibm437", "437"}) {
    EXPECT_TRUE(IsCp437CodeSet(name)) << name;
  }
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "CP850", "4370", ""}) {
    EXPECT_FALSE(IsCp437CodeSet(name)) << name;
  }
  EXPECT_FALSE(IsCp437CodeSet(nullptr));
}

TEST(TerminalTest, DumbTerminalNames) {
  for (const char* term : {"dumb", ""}) EXPECT_TRUE(IsDumbTerminal(term)) << term;
  EXPECT_TRUE(IsDumbTerminal(nullptr));
  for (const char* term : {"xterm", "linux", "dumb-emacs-ansi", "vt100"}) {
    EXPECT_FALSE(IsDumbTerminal(term)) << term;
  }
}

TEST(TerminalTest, WithoutATerminalTheModelStillRuns) {
  Terminal terminal;
  Screen screen;
  screen.OpenScreen(1, 1, false);
  terminal.TakeOver();
  screen.ClearScreen();
  screen.LocateCursor(5, 7);
  terminal.Flush(screen);
  terminal.Release(screen);
  EXPECT_TRUE(screen.cursorVisible());
  terminal.Reclaim(screen);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.row(), 5);
  EXPECT_EQ(screen.col(), 7);
  terminal.Restore(screen);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_FALSE(terminal.present());
  EXPECT_EQ(terminal.inputFd(), -1);
  EXPECT_EQ(terminal.TakeUnreadInput(), "");
}

}  // namespace
}  // namespace yg
