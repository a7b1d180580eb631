#include "screen/line_output.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace yg {
namespace {

struct PrintCase {
  const char* name;
  std::string text;  // printed from column 1
  std::string bytes;
  std::string utf8;
  int bytesColumn;  // after it
  int utf8Column;
};

TEST(LineOutputTest, PrintedTextInEachForm) {
  const PrintCase cases[] = {
      {"plain", "Setup", "Setup", "Setup", 6, 6},
      {"line ends", "a\rb\nc", "a\r\nb\r\nc", "a\r\nb\r\nc", 2, 2},
      {"tab", "ab\tc", "ab\tc", "ab\tc", 10, 10},
      {"middle dot", "v4.1\xfa", "v4.1\xfa", "v4.1\u00B7", 6, 6},
      // The bell sounds on a terminal and takes no column there.
      {"escape shown", "\x1b]2;x\x07", "\x1b]2;x\x07", "\u2190]2;x\a", 7, 6},
      {"vertical tab and form feed",
       "a\x0b"
       "b\x0c",
       "a\x0b"
       "b\x0c",
       "a\r\nb\r\n", 1, 1},
  };
  for (const PrintCase& c : cases) {
    LineOutput bytes(GlyphForm::kBytes);
    LineOutput utf8(GlyphForm::kUtf8);
    bytes.Print(c.text);
    utf8.Print(c.text);
    EXPECT_EQ(bytes.Take(), c.bytes) << c.name;
    EXPECT_EQ(utf8.Take(), c.utf8) << c.name;
    EXPECT_EQ(bytes.column(), c.bytesColumn) << c.name;
    EXPECT_EQ(utf8.column(), c.utf8Column) << c.name;
  }
}

TEST(LineOutputTest, RowFitAgainstEightyColumns) {
  for (GlyphForm form : {GlyphForm::kBytes, GlyphForm::kUtf8}) {
    LineOutput out(form);
    out.Print(std::string(70, 'x'));
    out.Print(std::string(10, 'y'));  // ends in column 80
    out.Print("z");                   // would pass it: a line end first
    out.Print("");
    EXPECT_EQ(out.Take(), std::string(70, 'x') + std::string(10, 'y') + "\r\nz");
    EXPECT_EQ(out.column(), 2);
  }
}

// A text wider than the row, printed where a line starts, begins there: the
// terminal wraps it, and no empty line comes before it.
TEST(LineOutputTest, AWideTextAtALinesStartGetsNoLineEndBeforeIt) {
  const std::string wide(81, 'w');
  struct Case {
    const char* what;
    std::string before;  // printed first
    std::string bytes;   // then the wide text comes out as
  } cases[] = {
      {"at the start", "", wide},
      {"after a line end", "a\n", "a\r\n" + wide},
      {"after text", "a", "a\r\n" + wide},
  };
  for (GlyphForm form :
       {GlyphForm::kUtf8, GlyphForm::kCp437, GlyphForm::kAscii, GlyphForm::kBytes}) {
    for (const Case& c : cases) {
      LineOutput out(form);
      out.Print(c.before);
      out.Print(wide);
      EXPECT_EQ(out.Take(), c.bytes) << c.what << ", form " << static_cast<int>(form);
      EXPECT_EQ(out.column(), 82) << c.what;
    }
  }
}

TEST(LineOutputTest, AStepBackAtColumnOneStaysThere) {
  for (GlyphForm form : {GlyphForm::kUtf8, GlyphForm::kCp437}) {
    LineOutput out(form);
    out.StepBack();
    out.Print(std::string(80, 'x'));  // fits the row, as from column 1
    EXPECT_EQ(out.Take(), "\b" + std::string(80, 'x'));
    EXPECT_EQ(out.column(), 81);
    out.Print("z");  // would pass column 80: a line end first
    EXPECT_EQ(out.Take(), "\r\nz");
  }
}

// Neither a code page 437 terminal nor one of another set gets a byte it
// could act on; the latter gets ASCII alone.
TEST(LineOutputTest, TheGlyphFormsGetNoControlByteAsAGlyph) {
  const std::pair<GlyphForm, std::string_view> cases[] = {
      {GlyphForm::kCp437, "?[2J\xfa\x9b\xcd?? "},
      {GlyphForm::kAscii, "<[2J.c-?? "},
  };
  for (const auto& [form, shown] : cases) {
    LineOutput out(form);
    out.Print("\x1b[2J\xfa\x9b\xcd\x7f");
    out.Glyph(0x08);
    out.Glyph(0x00);
    EXPECT_EQ(out.Take(), shown);
    EXPECT_EQ(out.column(), 11);
  }
}

TEST(LineOutputTest, EchoAndReportBytes) {
  LineOutput out(GlyphForm::kUtf8);
  out.Glyph('a');
  out.Glyph(0x0d);  // a byte of the line never acts
  out.StepBack();
  out.Bell();
  out.Append("\r\nFile not found\x1b\r\n");
  EXPECT_EQ(out.Take(), "a\u266a\b\a\r\nFile not found\u2190\r\n");
  EXPECT_EQ(out.column(), 1);
}

}  // namespace
}  // namespace yg
