/*
 * Checks how code page 437 bytes are shown in each of four forms: as raw bytes, UTF-8, code page
 * 437 or ASCII. Single bytes are tested first, then whole strings, then UTF-8 text turned into
 * another form, so that the later tests can compare with GlyphOf. The last tests cover the choice
 * of form, from a code set's name and from the locale variables, which a guard object saves and
 * puts back around the cases.
 */
#include "text/glyph_form.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/cp437_glyph.h"
#include "text/cp437.h"

namespace yg {
namespace {

TEST(GlyphFormTest, EachByteInEachForm) {
  struct Case {
    std::uint8_t byte;
    const char* bytes;
    const char* utf8;
    const char* cp437;
    const char* ascii;
  };
  const Case cases[] = {
      {0x00, "", " ", " ", " "},
      {0x01, "\x01", "\u263A", "?", "?"},
      {0x07, "\a", "\u2022", "?", "o"},
      {0x0A, "\n", "\u25D9", "?", "?"},
      {0x0D, "\r", "\u266A", "?", "?"},
      {0x10, "\x10", "\u25BA", "?", ">"},
      {0x1B, "\x1b", "\u2190", "?", "<"},
      {0x41, "A", "A", "A", "A"},
      {0x7F, "\x7f", "\u2302", "?", "?"},
      {0x80, "\x80", "\u00C7", "\x80", "C"},  // Ç
      {0x82, "\x82", "\u00E9", "\x82", "e"},  // é
      {0x81, "\x81", "\u00FC", "\x81", "u"},  // ü
      {0xA4, "\xa4", "\u00F1", "\xa4", "n"},  // ñ
      {0x9B, "\x9b", "\u00A2", "\x9b", "c"},  // ¢, CSI in an 8-bit set
      {0x9D, "\x9d", "\u00A5", "\x9d", "Y"},  // ¥, OSC there
      {0x90, "\x90", "\u00C9", "\x90", "E"},  // É, DCS there
      {0xB0, "\xb0", "\u2591", "\xb0", ":"},  // ░
      {0xB2, "\xb2", "\u2593", "\xb2", "#"},  // ▓
      {0xB3, "\xb3", "\u2502", "\xb3", "|"},  // │
      {0xBA, "\xba", "\u2551", "\xba", "|"},  // ║
      {0xC4, "\xc4", "\u2500", "\xc4", "-"},  // ─
      {0xCD, "\xcd", "\u2550", "\xcd", "-"},  // ═
      {0xC9, "\xc9", "\u2554", "\xc9", "+"},  // ╔
      {0xC5, "\xc5", "\u253C", "\xc5", "+"},  // ┼
      {0xDA, "\xda", "\u250C", "\xda", "+"},  // ┌
      {0xDB, "\xdb", "\u2588", "\xdb", "#"},  // █
      {0xE1, "\xe1", "\u00DF", "\xe1", "s"},  // ß
      {0xFA, "\xfa", "\u00B7", "\xfa", "."},  // the banner's dot
      {0xFF, "\xff", "\u00A0", "\xff", " "},
  };
  for (const Case& c : cases) {
    // A C string ends at its first NUL, so the expected single zero byte has to be built by
    // length.
    const std::string bytes = c.byte == 0 ? std::string(1, '\0') : std::string(c.bytes);
    EXPECT_EQ(GlyphOf(c.byte, GlyphForm::kBytes), bytes) << int{c.byte};
    EXPECT_EQ(GlyphOf(c.byte, GlyphForm::kUtf8), c.utf8) << int{c.byte};
    EXPECT_EQ(GlyphOf(c.byte, GlyphForm::kCp437), c.cp437) << int{c.byte};
    EXPECT_EQ(GlyphOf(c.byte, GlyphForm::kAscii), c.ascii) << int{c.byte};
  }
}

// What a terminal could act on: a control code, ESC, or in an 8-bit set the
// bytes 0x80-0x9F; in UTF-8 the characters U+0080-U+009F.
TEST(GlyphFormTest, NoFormButBytesGivesWhatATerminalActsOn) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string_view ascii = GlyphOf(byte, GlyphForm::kAscii);
    ASSERT_EQ(ascii.size(), 1u) << b;
    EXPECT_TRUE(ascii[0] >= 0x20 && ascii[0] <= 0x7E) << b;
    const std::string_view cp437 = GlyphOf(byte, GlyphForm::kCp437);
    ASSERT_EQ(cp437.size(), 1u) << b;
    // Where char is signed, a byte such as 0xC4 is negative and would fail the comparison with
    // 0x20, hence the cast.
    const auto shown = static_cast<std::uint8_t>(cp437[0]);
    EXPECT_TRUE(shown >= 0x20 && shown != 0x7F) << b;
    EXPECT_EQ(GlyphOf(byte, GlyphForm::kUtf8), Cp437ToUtf8(byte)) << b;
    // The line above ties the UTF-8 form to Cp437ToUtf8; here the character itself is checked,
    // since in UTF-8 the bytes 0x80-0x9F also occur as harmless parts of longer sequences.
    const char32_t cp = testing::Cp437Glyph(byte);
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp > 0x9F)) << b;
    EXPECT_EQ(GlyphOf(byte, GlyphForm::kBytes), std::string(1, static_cast<char>(byte))) << b;
  }
}

TEST(GlyphFormTest, AStringOfBytesGlyphByGlyph) {
  // The length is given because the string holds a NUL: five bytes of "ansi/", then 0xC4, 0x9B,
  // 0x00, ESC, the four of "]0;X" and 0x07 make 14.
  const std::string bytes("ansi/\xc4\x9b\x00\x1b]0;X\x07", 14);
  EXPECT_EQ(GlyphsOf(bytes, GlyphForm::kBytes), bytes);
  EXPECT_EQ(GlyphsOf(bytes, GlyphForm::kUtf8), "ansi/\u2500\u00A2 \u2190]0;X\u2022");
  EXPECT_EQ(GlyphsOf(bytes, GlyphForm::kCp437), "ansi/\xc4\x9b ?]0;X?");
  EXPECT_EQ(GlyphsOf(bytes, GlyphForm::kAscii), "ansi/-c <]0;Xo");
  EXPECT_EQ(GlyphsOf("", GlyphForm::kAscii), "");
}

TEST(GlyphFormTest, LineDrawingLettersOfTheBoxGlyphs) {
  struct Case {
    std::uint8_t byte;
    char letter;
  };
  // Single, double and mixed lines of one shape share a letter: 0xDA, 0xC9 and 0xD5 are all the
  // upper left corner, 'l'. The byte 0x71 is the letter q itself and must not be taken for a line.
  const Case cases[] = {
      {0xB3, 'x'},
      {0xBA, 'x'},
      {0xC4, 'q'},
      {0xCD, 'q'},
      {0xDA, 'l'},
      {0xC9, 'l'},
      {0xD5, 'l'},
      {0xBF, 'k'},
      {0xBB, 'k'},
      {0xC0, 'm'},
      {0xC8, 'm'},
      {0xD9, 'j'},
      {0xBC, 'j'},
      {0xC3, 't'},
      {0xCC, 't'},
      {0xB4, 'u'},
      {0xB9, 'u'},
      {0xC1, 'v'},
      {0xCA, 'v'},
      {0xC2, 'w'},
      {0xCB, 'w'},
      {0xC5, 'n'},
      {0xCE, 'n'},
      {0xD8, 'n'},
      // Shades, blocks, the right angle and letters are no lines.
      {0xB2, 0},
      {0xDB, 0},
      {0x1C, 0},
      {0x71, 0},
      {0x00, 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LineDrawingLetter(c.byte), c.letter) << int{c.byte};
  // Every line's stand-in is the one terminals draw without the set.
  int lines = 0;
  for (int b = 0; b < 256; ++b) {
    const char letter = LineDrawingLetter(static_cast<std::uint8_t>(b));
    if (letter == 0) continue;
    ++lines;
    // Only the plain horizontal and vertical lines have a character of their own; corners, tees
    // and crossings all become a plus sign.
    const char want = letter == 'q' ? '-' : letter == 'x' ? '|' : '+';
    EXPECT_EQ(GlyphOf(static_cast<std::uint8_t>(b), GlyphForm::kAscii), std::string(1, want)) << b;
  }
  // The line glyphs fill 0xB3 to 0xDA without a gap, which makes 40. The count also keeps the loop
  // from passing when no byte has a letter.
  EXPECT_EQ(lines, 0xDA - 0xB3 + 1);
}

TEST(GlyphFormTest, GlyphTextInAnotherForm) {
  struct Case {
    const char* what;
    std::string utf8;
    const char* cp437;
    const char* ascii;
  };
  const Case cases[] = {
      {"ASCII", "plain text\n", "plain text\n", "plain text\n"},
      {"lines and letters", "\u2554\u2550\u2557 \u00E9t\u00E9\n", "\xc9\xcd\xbb \x82t\x82\n",
       "+-+ ete\n"},
      {"a control's glyph", "\u2190]0;X\u2022", "?]0;X?", "<]0;Xo"},
      {"a kept sequence and a line end", "\x1b[1;31mR\u2588\x1b[0m\r\n",
       "\x1b[1;31mR\xdb\x1b[0m\r\n", "\x1b[1;31mR#\x1b[0m\r\n"},
      {"a look-alike", "\u03B2", "\xe1", "s"},
      {"no code page 437 glyph", "\u4E2D\u00C2", "??", "??"},
      {"a C1 control in UTF-8", "\xc2\x9b", "?", "?"},
      {"no UTF-8", "\x9b\xe2\x94", "???", "???"},
      {"an overlong form", "\xc0\xaf", "??", "??"},
  };
  for (const Case& c : cases) {
    // Asking for UTF-8 returns the text as it came, malformed bytes included.
    EXPECT_EQ(ReencodeGlyphs(c.utf8, GlyphForm::kUtf8), c.utf8) << c.what;
    EXPECT_EQ(ReencodeGlyphs(c.utf8, GlyphForm::kCp437), c.cp437) << c.what;
    EXPECT_EQ(ReencodeGlyphs(c.utf8, GlyphForm::kAscii), c.ascii) << c.what;
  }
  // Each byte's UTF-8 glyph comes back as that byte's glyph in the form.
  for (int b = 0; b < 256; ++b) {
    // This ties the two routes together: 0xC4 goes to U+2500 and from there to 0xC4 or "-", just
    // as GlyphOf gives directly. Byte 0 agrees as well, because it is a space on both routes.
    const auto byte = static_cast<std::uint8_t>(b);
    for (GlyphForm form : {GlyphForm::kCp437, GlyphForm::kAscii}) {
      EXPECT_EQ(ReencodeGlyphs(Cp437ToUtf8(byte), form), GlyphOf(byte, form)) << b;
    }
  }
}

TEST(GlyphFormTest, CodeSetNames) {
  // Case does not matter, but the whole name has to match: "4370" below is refused although it
  // begins with 437.
  for (const char* name : {"CP437", "cp437", "IBM437", "ibm437", "437"}) {
    EXPECT_TRUE(IsCp437CodeSet(name)) << name;
    EXPECT_EQ(GlyphFormOfCodeSet(name), GlyphForm::kCp437) << name;
  }
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "CP850", "4370", ""}) {
    EXPECT_FALSE(IsCp437CodeSet(name)) << name;
  }
  EXPECT_FALSE(IsCp437CodeSet(nullptr));
  for (const char* name : {"UTF-8", "utf-8", "UTF8", "utf8"}) {
    EXPECT_EQ(GlyphFormOfCodeSet(name), GlyphForm::kUtf8) << name;
  }
  // A code set that is neither UTF-8 nor 437 falls back to ASCII, as do an empty name and a null
  // one.
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", ""}) {
    EXPECT_EQ(GlyphFormOfCodeSet(name), GlyphForm::kAscii) << name;
  }
  EXPECT_EQ(GlyphFormOfCodeSet(nullptr), GlyphForm::kAscii);
}

// The locale's variables for one case, and the test's own put back afterwards.
class LocaleVariables {
 public:
  LocaleVariables() {
    for (const char* name : kNames) {
      const char* value = getenv(name);
      // The value is copied, since a later setenv or unsetenv may invalidate what getenv returned.
      // The optional keeps a variable that was unset apart from one that was empty, so that each
      // is put back as it was.
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~LocaleVariables() {
    for (const auto& [name, value] : saved_) Set(name, value ? value->c_str() : nullptr);
  }
  // A copy would put the variables back a second time, at a moment of its own.
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

  // Sets all three each time, with null removing a variable, so that nothing from the previous
  // case or from the test's surroundings decides the result.
  void Use(const char* all, const char* ctype, const char* lang) {
    Set("LC_ALL", all);
    Set("LC_CTYPE", ctype);
    Set("LANG", lang);
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  static void Set(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // The names can stay bare pointers because they point to string literals, which last as long as
  // the program.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(GlyphFormTest, TheLocaleChoosesTheForm) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    GlyphForm form;
  };
  // The code set is what follows the dot, up to an @ modifier: "xx_YY.utf8@euro" gives utf8 and so
  // UTF-8. A name without a dot, such as "xx_YY", says nothing and gives ASCII.
  const Case cases[] = {
      {"C", nullptr, nullptr, GlyphForm::kAscii},
      {"POSIX", nullptr, nullptr, GlyphForm::kAscii},
      {"C.UTF-8", nullptr, nullptr, GlyphForm::kUtf8},
      {nullptr, nullptr, "C.UTF-8", GlyphForm::kUtf8},
      {nullptr, nullptr, nullptr, GlyphForm::kAscii},
      {nullptr, "C.UTF-8", "C", GlyphForm::kUtf8},     // LC_CTYPE before LANG
      {"C", "C.UTF-8", "C.UTF-8", GlyphForm::kAscii},  // LC_ALL before both
      {"", "", "C.UTF-8", GlyphForm::kUtf8},           // empty is unset
      // Locales this system lacks: the code set in the name.
      {"xx_YY.UTF-8", nullptr, nullptr, GlyphForm::kUtf8},
      {nullptr, nullptr, "xx_YY.utf8@euro", GlyphForm::kUtf8},
      {"xx_YY.CP437", nullptr, nullptr, GlyphForm::kCp437},
      {"xx_YY.ISO-8859-1", nullptr, nullptr, GlyphForm::kAscii},
      {"xx_YY", nullptr, nullptr, GlyphForm::kAscii},
  };
  // Created before the first Use, so that what it saves is the environment the test began with.
  LocaleVariables variables;
  // A null locale only asks for the current one. The answer is copied because a later setlocale
  // call may overwrite the string it points to.
  const std::string before = setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    variables.Use(c.all, c.ctype, c.lang);
    EXPECT_EQ(GlyphFormOfLocale(), c.form)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
    // The C library works on in the locale it had.
    EXPECT_EQ(setlocale(LC_CTYPE, nullptr), before);
  }
}

}  // namespace
}  // namespace yg
