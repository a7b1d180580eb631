// The framed greeting on a terminal emulator. On an 80x25 terminal with the
// cursor at its home it paints what the filtered greeting alone paints; on a
// taller and wider one, below lines printed earlier, it paints the same
// picture from the cursor's row, never touches the lines above, and leaves
// the cursor at the start of a row that nothing painted, with only blank rows
// below it.
#include "kit/preview_picture_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "harness/virtual_terminal.h"
#include "kit/preview_greeting_filter.h"

namespace yg::e2e {
namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;
// Room for every random picture, and columns past the picture's 80.
constexpr int kTallRows = 300;
constexpr int kWideCols = 120;

// Lines of the operator's session before the preview.
void SendEarlierLines(VirtualTerminal& term, int count) {
  for (int i = 1; i <= count; ++i) term.FeedThroughTty("earlier line " + std::to_string(i) + "\n");
}

// A greeting of text, colours and moves: what the frame takes in. No CSI s and
// CSI u, which libvterm takes for other sequences, and no blink, which the
// emulator keeps off the cells that a new line blanks but not those that a
// wrap at the bottom blanks.
class RandomGreeting {
 public:
  explicit RandomGreeting(unsigned seed) : random_(seed) {}

  std::string Make(int pieces) {
    std::string bytes;
    for (int i = 0; i < pieces; ++i) {
      const int kind = Pick(0, 9);
      bytes += kind < 5 ? Text() : kind < 7 ? Colours() : Move();
    }
    return bytes;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  std::string Text() {
    std::string text;
    for (int n = Pick(0, Pick(0, 3) == 0 ? 120 : 20); n > 0; --n) {
      int byte = Pick(0, 9) < 7 ? Pick(0x20, 0x7E) : Pick(0, 255);
      if (Pick(0, 30) == 0) byte = Pick(0, 1) == 0 ? '\n' : '\r';
      if (byte == 0x1B) byte = '[';
      text += static_cast<char>(byte);
    }
    return text;
  }

  std::string Colours() {
    static constexpr std::string_view kParams[] = {
        "0", "1", "7", "31", "44", "0;1;33;40", "", "38;5;200", "48;2;1;2;3", "25;39;49"};
    return "\033[" + std::string(kParams[Pick(0, std::size(kParams) - 1)]) + "m";
  }

  std::string Move() {
    static constexpr std::string_view kFinals = "ABCDEFGHf";
    const char final = kFinals[static_cast<std::size_t>(Pick(0, kFinals.size() - 1))];
    std::string params;
    for (int n = Pick(0, 2); n > 0; --n) {
      const int value = Pick(0, 12) == 0 ? 99999 : Pick(0, Pick(0, 1) == 0 ? 5 : 90);
      params += (Pick(0, 8) == 0 ? "" : std::to_string(value)) + (n > 1 ? ";" : "");
    }
    return "\033[" + params + final;
  }

  std::mt19937 random_;
};

// A cell's glyph, and its colours where it shows one. Blanks are left out of
// the colours: a row that the screen drawn for scrolls in takes the colours
// of the blanks a terminal scrolls in, and the same row on a taller terminal,
// which does not scroll, the colours of cells never written.
CellLook Seen(const VirtualTerminal& term, int row, int col) {
  CellLook look = term.LookAt(row, col);
  if (look.glyph == U' ') look = CellLook{};
  return look;
}

// The first cell where rows [fromA, fromA + kRows) of `a` and those from
// `fromB` of `b` differ, in the picture's 80 columns; "" when none does.
std::string Difference(const VirtualTerminal& a, int fromA, const VirtualTerminal& b, int fromB,
                       bool blanksToo = true) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const CellLook one = blanksToo ? a.LookAt(fromA + r, c) : Seen(a, fromA + r, c);
      const CellLook other = blanksToo ? b.LookAt(fromB + r, c) : Seen(b, fromB + r, c);
      if (one != other) {
        std::ostringstream diff;
        diff << "row " << r + 1 << " column " << c << ": U+" << std::hex
             << static_cast<unsigned>(one.glyph) << " fg " << std::dec << one.fg << " bg " << one.bg
             << " against U+" << std::hex << static_cast<unsigned>(other.glyph) << " fg "
             << std::dec << other.fg << " bg " << other.bg;
        return diff.str();
      }
    }
  }
  return "";
}

bool RowsBlankFrom(const VirtualTerminal& term, int row) {
  for (int r = row; r <= term.rows(); ++r) {
    if (!term.RowText(r).empty()) return false;
  }
  return true;
}

TEST(PictureFrame, OnTheScreenItWasDrawnForItPaintsAsTheGreetingAlone) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const std::string filtered = GreetingForTerminal(RandomGreeting(seed).Make(50));
    const FramedPicture framed = FramePicture(filtered);
    VirtualTerminal alone(kRows, kCols);
    VirtualTerminal shown(kRows, kCols);
    alone.FeedThroughTty(filtered);
    shown.FeedThroughTty(framed.picture);
    ASSERT_EQ(Difference(shown, 1, alone, 1), "") << "seed " << seed << "\nframed:\n"
                                                  << shown.Dump() << "alone:\n"
                                                  << alone.Dump();
    ASSERT_EQ(shown.cursorRow(), alone.cursorRow()) << "seed " << seed;
    ASSERT_EQ(shown.cursorCol(), alone.cursorCol()) << "seed " << seed;
  }
}

TEST(PictureFrame, BelowEarlierLinesItPaintsTheSamePictureAndEndsBelowIt) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const std::string filtered = GreetingForTerminal(RandomGreeting(seed).Make(50));
    const FramedPicture framed = FramePicture(filtered);
    const int earlier = static_cast<int>(seed % 12);
    VirtualTerminal alone(kRows, kCols);
    VirtualTerminal shown(kTallRows, kWideCols);
    alone.FeedThroughTty(filtered);
    SendEarlierLines(shown, earlier);
    shown.FeedThroughTty(framed.picture);
    // The row of the terminal that shows the first row of the screen drawn for.
    const int top = shown.cursorRow() - alone.cursorRow() + 1;
    ASSERT_GT(top, earlier) << "seed " << seed << "\n" << shown.Dump();
    ASSERT_LE(top + kRows - 1, kTallRows) << "seed " << seed;
    for (int i = 1; i <= earlier; ++i) {
      ASSERT_EQ(shown.RowText(i), "earlier line " + std::to_string(i)) << "seed " << seed;
    }
    ASSERT_EQ(Difference(shown, top, alone, 1, false), "") << "seed " << seed << "\n"
                                                           << shown.Dump();
    ASSERT_EQ(shown.cursorCol(), alone.cursorCol()) << "seed " << seed;
    for (int r = earlier + 1; r <= kTallRows; ++r) {
      ASSERT_EQ(shown.TextAt(r, kCols + 1, kWideCols - kCols), std::string(kWideCols - kCols, ' '))
          << "seed " << seed << ": past the picture's columns on row " << r;
    }
    shown.FeedThroughTty(framed.below);
    ASSERT_EQ(shown.cursorCol(), 1) << "seed " << seed;
    ASSERT_TRUE(RowsBlankFrom(shown, shown.cursorRow())) << "seed " << seed << "\n" << shown.Dump();
  }
}

// Pictures whose moves would leave their screen, the rows each shows from the
// first (trailing blanks left out), and the row and column where the framed
// picture leaves the cursor for what comes after it.
struct Case {
  std::string_view name;
  std::string greeting;
  std::vector<std::string> rows;
  int endRow;
  int endCol;
};

std::string Lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "L" + std::to_string(i) + "\r\n";
  return lines;
}

TEST(PictureFrame, MovesStayOnTheScreenDrawnFor) {
  const std::vector<Case> cases = {
      {"up and home at the start", "\033[99A\033[Hup", {"up"}, 2, 1},
      {"a row of 81 glyphs on a wide terminal",
       std::string(81, 'x'),
       {std::string(80, 'x'), "x"},
       3,
       1},
      {"a place kept and taken back", "ab\033[sX\r\ncd\033[uY", {"abY", "cd"}, 3, 1},
      {"taken back with none kept", "ab\r\ncd\033[uY", {"Yb", "cd"}, 3, 1},
      {"a place kept before the screen scrolls",
       "\033[s" + Lines(30) + "\033[uZ",
       {"L0", "L1", "L2", "L3", "L4", "L5", "Z6", "L7"},
       31,
       1},
      {"home after the screen scrolled",
       Lines(30) + "\033[1;1HZ",
       {"L0", "L1", "L2", "L3", "L4", "L5", "Z6", "L7"},
       31,
       1},
      {"the farthest corner",
       "\033[99;99HX",
       {"", "", "", "", "",
        "", "", "", "", "",
        "", "", "", "", "",
        "", "", "", "", "",
        "", "", "", "", std::string(79, ' ') + "X"},
       26,
       1},
      {"ends at its top", "one\r\ntwo\r\n\033[H", {"one", "two"}, 3, 1},
      {"ends below blank lines", "one\r\n\r\n\r\n\r\n", {"one"}, 2, 1},
      {"down as far as it goes, and back",
       "\033[99Bbottom\033[99Atop",
       {"      top", "", "", "", "", "", "", "", "", "", "", "",      "",
        "",          "", "", "", "", "", "", "", "", "", "", "bottom"},
       26,
       1},
      {"nothing painted", "\033[5B\033[3C", {}, 1, 1},
  };
  constexpr int kEarlier = 3;
  for (const Case& c : cases) {
    const FramedPicture framed = FramePicture(GreetingForTerminal(c.greeting));
    VirtualTerminal shown(kTallRows, kWideCols);
    SendEarlierLines(shown, kEarlier);
    shown.FeedThroughTty(framed.picture + framed.below);
    for (int i = 1; i <= kEarlier; ++i) {
      EXPECT_EQ(shown.RowText(i), "earlier line " + std::to_string(i)) << c.name;
    }
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(shown.RowText(kEarlier + 1 + static_cast<int>(r)), c.rows[r])
          << c.name << ", row " << r + 1 << "\n"
          << shown.Dump();
    }
    EXPECT_EQ(shown.cursorRow() - kEarlier, c.endRow) << c.name << "\n" << shown.Dump();
    EXPECT_EQ(shown.cursorCol(), c.endCol) << c.name;
    EXPECT_TRUE(RowsBlankFrom(shown, shown.cursorRow())) << c.name << "\n" << shown.Dump();
  }
}

}  // namespace
}  // namespace yg::e2e
