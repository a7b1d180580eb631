/*
 * Runs greetings through GreetingForTerminal and checks the result in two ways: the exact bytes
 * that come out, and the form and length of the output. The tables of Case rows go through
 * ExpectCases, which makes both checks on each row; the left-out and cut-off sequences are
 * compared by bytes alone, and the exhaustive test at the end looks at the form alone. Expected
 * strings are written without the closing reset, because Sent takes it off after checking that it
 * is there.
 */
#include "kit/preview_greeting_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/greeting_output_form.h"

namespace yg {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kReset = "\033[0m";

// What the terminal is sent for a greeting, less the reset that ends every one.
std::string Sent(std::string_view greeting) {
  std::string out = GreetingForTerminal(greeting);
  EXPECT_TRUE(out.ends_with(kReset)) << "no reset at the end of the output for " << greeting;
  // A failed EXPECT does not leave the function, so the ending is tested again before the cut.
  // Without that, an output shorter than the reset would make the subtraction wrap round and
  // resize throw.
  if (out.ends_with(kReset)) out.resize(out.size() - kReset.size());
  return out;
}

// The output's form, and at most three bytes for each of the greeting's and
// the reset.
std::string FaultOf(std::string_view greeting) {
  const std::string out = GreetingForTerminal(greeting);
  // One greeting byte can turn into a glyph of three bytes in UTF-8, as 0x01 does into ☺. A
  // greeting of one byte may thus give 3 + 4 = 7 bytes with the reset, and an empty one no more
  // than the 4 of the reset.
  if (out.size() > 3 * greeting.size() + kReset.size()) return "too long";
  return testing::GreetingOutputFault(out);
}

// The views own nothing: a row built from a std::string, such as thousandDigits, needs that string
// alive until ExpectCases returns.
struct Case {
  const char* name;
  std::string_view greeting;
  std::string_view sent;
};

// Takes a half-open range, so tables of different lengths can share it. Both checks are EXPECTs: a
// failing row is reported by its name and the rows after it still run.
void ExpectCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(Sent(c->greeting), c->sent) << c->name;
    EXPECT_EQ(FaultOf(c->greeting), "") << c->name;
  }
}

TEST(GreetingFilterTest, KeepsColoursAndCursorMovesInTheirNormalForm) {
  // A kept sequence is not passed on byte for byte: 0001;031 comes out as 1;31, while an empty
  // parameter stays empty instead of turning into 0. Parameters beyond those the final byte takes
  // are dropped, so 3;4A becomes 3A. A lone s saves the cursor but can set margins when it has
  // parameters, which is why 1;40s loses both of them.
  const Case cases[] = {
      {"SGR", "\033[1;33;44m", "\033[1;33;44m"},
      {"SGR without parameters", "\033[m", "\033[m"},
      {"empty parameters stay empty", "\033[;5;m", "\033[;5;m"},
      {"leading zeros", "\033[0001;031m", "\033[1;31m"},
      {"256 colours", "\033[38;5;196;48;2;10;20;30m", "\033[38;5;196;48;2;10;20;30m"},
      {"CUU", "\033[2A", "\033[2A"},
      {"CUD", "\033[3B", "\033[3B"},
      {"CUF", "\033[40C", "\033[40C"},
      {"CUB", "\033[5D", "\033[5D"},
      {"CNL", "\033[6E", "\033[6E"},
      {"CPL", "\033[7F", "\033[7F"},
      {"CHA", "\033[8G", "\033[8G"},
      {"a move without its count", "\033[C", "\033[C"},
      {"CUP", "\033[12;40H", "\033[12;40H"},
      {"HVP", "\033[12;40f", "\033[12;40f"},
      {"CUP home", "\033[H", "\033[H"},
      {"CUP with the row left out", "\033[;7H", "\033[;7H"},
      {"save the cursor", "\033[s", "\033[s"},
      {"restore the cursor", "\033[u", "\033[u"},
      {"a move keeps only its count", "\033[3;4A", "\033[3A"},
      {"CUP keeps its row and column", "\033[1;2;3H", "\033[1;2H"},
      {"save with DECSLRM's margins sent without them", "\033[1;40s", "\033[s"},
      {"restore with parameters sent without them", "\033[1u", "\033[u"},
      {"text around", "a\033[31mb\033[Hc", "a\033[31mb\033[Hc"},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

TEST(GreetingFilterTest, BoundsHugeParametersAndTheirCount) {
  // A thousand nines overflow every built-in integer type, so this row reaches the case where a
  // value clamped only after its digits were added up would already have gone wrong.
  const std::string thousandDigits = "\033[" + std::string(1000, '9') + "B";
  std::string forty = "\033[";
  for (int i = 1; i <= 40; ++i) forty += std::to_string(i) + (i < 40 ? ";" : "m");
  // Ten thousand separators delimit 10001 empty parameters. The sixteen that are sent need fifteen
  // semicolons between them, so the expected output has one fewer than the number of parameters.
  const std::string manySeparators = "\033[" + std::string(10000, ';') + "m";
  const Case cases[] = {
      {"CUP far off", "\033[99999999;99999999H", "\033[9999;9999H"},
      {"CUU far off", "\033[99999999A", "\033[9999A"},
      {"a thousand digits", thousandDigits, "\033[9999B"},
      {"a colour index", "\033[38;5;99999999m", "\033[38;5;255m"},
      {"RGB", "\033[38;2;300;0;70000m", "\033[38;2;255;0;255m"},
      {"SGR's forty parameters, the first sixteen sent", forty,
       "\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"},
      {"ten thousand empty parameters, sixteen sent", manySeparators, "\033[;;;;;;;;;;;;;;;m"},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// Sequences that no greeting keeps: what a terminal answers, keeps or runs.
struct LeftOut {
  const char* name;
  std::string_view sequence;
};
// An octal escape takes at most three digits, so "\0337" is ESC followed by the character 7, and
// "\033(0" ends in a plain 0.
constexpr LeftOut kLeftOut[] = {
    {"OSC 52, clipboard write, to BEL", "\033]52;c;aGVsbG8=\a"},
    {"OSC 52, clipboard write, to ST", "\033]52;c;aGVsbG8=\033\\"},
    {"OSC 52, clipboard read", "\033]52;c;?\a"},
    {"OSC 0, window title", "\033]0;rm -rf ~\a"},
    {"OSC 8, hyperlink", "\033]8;;http://example.com/\033\\"},
    {"CSI 21 t, title report", "\033[21t"},
    {"CSI 8 t, window resize", "\033[8;100;300t"},
    {"CSI 6n, cursor report", "\033[6n"},
    {"CSI 5n, status report", "\033[5n"},
    {"CSI ? 6n, DEC cursor report", "\033[?6n"},
    {"DA", "\033[c"},
    {"DA2", "\033[>c"},
    {"DECRQM", "\033[?2026$p"},
    {"DECRQSS", "\033P$qm\033\\"},
    {"XTGETTCAP", "\033P+q544e\033\\"},
    {"DCS past a BEL to ST", "\033P$qm\ax\033\\"},
    {"APC", "\033_Gf=100;AAAA\033\\"},
    {"PM", "\033^private\033\\"},
    {"SOS", "\033Xstring\033\\"},
    {"ED", "\033[2J"},
    {"EL", "\033[K"},
    {"ICH", "\033[5@"},
    {"DL", "\033[3M"},
    {"SU", "\033[2S"},
    {"VPA, a move not kept", "\033[5d"},
    {"REP", "\033[80b"},
    {"DECSTBM", "\033[1;10r"},
    {"IRM", "\033[4h"},
    {"LNM", "\033[20h"},
    {"alternate screen", "\033[?1049h"},
    {"hidden cursor", "\033[?25l"},
    {"mouse reports", "\033[?1000h"},
    {"bracketed paste", "\033[?2004h"},
    {"application cursor keys", "\033[?1h"},
    {"SGR with a private marker", "\033[?31m"},
    {"modifyOtherKeys", "\033[>4;1m"},
    {"SGR with an intermediate", "\033[31$m"},
    {"SGR with sub-parameters", "\033[38:5:1m"},
    {"a parameter after an intermediate", "\033[1 2m"},
    {"DECSCUSR", "\033[2 q"},
    {"DECSTR", "\033[!p"},
    {"line drawing set", "\033(0"},
    {"G1 set", "\033)0"},
    {"DECALN, the screen filled with E", "\033#8"},
    {"DECSC", "\0337"},
    {"DECRC", "\0338"},
    {"RIS", "\033c"},
    {"keypad application mode", "\033="},
    {"keypad numeric mode", "\033>"},
    {"IND", "\033D"},
    {"NEL", "\033E"},
    {"RI", "\033M"},
    {"HTS", "\033H"},
    {"DECID", "\033Z"},
    {"SS2", "\033N"},
    {"S8C1T, 8-bit answers", "\033 G"},
    {"DOCS UTF-8", "\033%G"},
    {"ST alone", "\033\\"},
};

// Each between two letters, which come out side by side.
TEST(GreetingFilterTest, LeavesOutEveryOtherSequenceWhole) {
  for (const LeftOut& c : kLeftOut) {
    // The letters catch a wrong end on either side. With ESC[21t, a sequence ended too early would
    // leave some of its bytes in front of the b, and one ended too late would swallow the b.
    const std::string greeting = "a" + std::string(c.sequence) + "b";
    EXPECT_EQ(Sent(greeting), "ab") << c.name;
  }
}

// Terminals end a string at any ESC, which starts the next sequence; ESC \ is
// ST itself. So an ESC never lets the rest of a string through as text.
TEST(GreetingFilterTest, AStringEndsAtAnEscapeThatStartsTheNextSequence) {
  // In the ESC ESC row the first ESC ends the string, the second starts a new sequence, and the
  // backslash completes that as a lone ST, so y alone is left. CAN and SUB end a string too, but
  // show as arrows. BEL ends an OSC but not an APC: in that row the y after it still belongs to
  // the string, and the output is just z.
  const Case cases[] = {
      {"a kept SGR after an OSC", "\033]0;x\033[31my", "\033[31my"},
      {"a character set after an OSC", "\033]52;c;QQ\033(0y", "y"},
      {"an OSC after a DCS", "\033P$qm\033]0;t\ay", "y"},
      {"ESC ESC inside a string", "\033]0;x\033\033\\y", "y"},
      {"CAN ends an OSC, shown", "\033]0;x\030y", "\xe2\x86\x91y"},
      {"SUB ends a DCS, shown", "\033P$q\032y", "\xe2\x86\x92y"},
      {"BEL inside an APC", "\033_x\ay\033\\z", "z"},
      {"a string's upper half and controls", "\033]0;\x9b\x9d\x90\t\b\033\\z", "z"},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

TEST(GreetingFilterTest, InsideASequenceControlsActAsOnATerminal) {
  // A line feed in the middle of a sequence goes out at once and the sequence carries on: in ESC[3
  // LF 1m the digits still join to 31, and the newline comes out ahead of the colour. After a byte
  // that ends the sequence, what is left, here 1m, is plain text. Those expected strings are split
  // in two because a hex escape takes in each hex digit that follows, so \x91 and 1m cannot share
  // a literal.
  const Case cases[] = {
      {"LF inside a CSI", "\033[3\n1m", "\n\033[31m"},
      {"CR LF inside a CSI", "\033[3\r\n1m", "\n\033[31m"},
      {"BS inside a CSI, shown", "\033[3\b1m", "\xe2\x97\x98\033[31m"},
      {"DEL inside a CSI, ignored", "\033[3\1771m", "\033[31m"},
      {"CAN ends a CSI, shown", "\033[3\0301m",
       "\xe2\x86\x91"
       "1m"},
      {"SUB ends a CSI, shown", "\033[3\0321m",
       "\xe2\x86\x92"
       "1m"},
      {"ESC ends a CSI", "\033[3\033[32m", "\033[32m"},
      {"an upper-half byte ends a CSI", "\033[3\2161m",
       "\xc3\x84"
       "1m"},
      {"an upper-half byte ends ESC (", "\033(\2040",
       "\xc3\xa4"
       "0"},
      {"ESC before an upper-half byte starts nothing", "\033\304", "\xe2\x86\x90\xe2\x94\x80"},
      {"ESC ESC", "\033\033[31m", "\033[31m"},
      {"LF between ESC and its final", "\033\nA", "\n"},
      {"LF among ESC's intermediates", "\033(\n0", "\n"},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

TEST(GreetingFilterTest, LeavesOutASequenceTheEndCutsOff) {
  // The tails stop after the ESC, among parameters, after an intermediate, inside a string, and at
  // an ESC that could have begun the string's ST. Were such a piece sent, the terminal would join
  // it to the bytes that follow, the reset first among them.
  for (std::string_view tail :
       {"\033"sv, "\033["sv, "\033[31"sv, "\033[?25"sv, "\033[38;5"sv, "\033]0;title"sv,
        "\033]52;c;aGVsbG8="sv, "\033P$q"sv, "\033("sv, "\033#"sv, "\033_x"sv, "\033]0;x\033"sv}) {
    const std::string greeting = "ab" + std::string(tail);
    EXPECT_EQ(Sent(greeting), "ab") << greeting.substr(2);
  }
}

TEST(GreetingFilterTest, ShowsControlsAndTheUpperHalfAsTheirGlyphs) {
  // Bytes are read one by one as code page 437, not as UTF-8, so the pair C2 9B gives two glyphs.
  // Of several CRs just the one directly before an LF goes: CR CR LF becomes CR LF. The NUL row
  // needs the sv suffix, since a view made from a plain pointer would stop at the NUL and be
  // empty.
  const Case cases[] = {
      {"nothing", "", ""},
      {"NUL as a blank", "\0"sv, " "},
      {"SOH", "\x01", "☺"},
      {"BEL, which never rings", "\a", "•"},
      {"BS", "\b", "◘"},
      {"HT", "\t", "○"},
      {"VT", "\v", "♂"},
      {"FF", "\f", "♀"},
      {"SO", "\x0e", "♫"},
      {"CAN", "\x18", "↑"},
      {"SUB, the end-of-file mark", "\x1a", "→"},
      {"DEL", "\x7f", "⌂"},
      {"8-bit CSI", "\x9b", "¢"},
      {"8-bit OSC", "\x9d", "¥"},
      {"8-bit DCS", "\x90", "É"},
      {"C1 CSI spelt in UTF-8", "\xc2\x9b", "┬¢"},
      {"a block", "\xdb\xb0", "█░"},
      {"0xFF", "\xff", "\u00a0"},
      {"CR LF as LF", "a\r\nb", "a\nb"},
      {"a lone CR", "a\rb", "a\rb"},
      {"a lone LF", "a\nb", "a\nb"},
      {"CR CR LF", "\r\r\n", "\r\n"},
      {"LF CR", "\n\r", "\n\r"},
  };
  ExpectCases(std::begin(cases), std::end(cases));
}

// Every greeting of up to two bytes, and of three from the bytes that start,
// continue and end sequences: the output keeps its form every time.
TEST(GreetingFilterTest, EveryShortGreetingComesOutInTheSafeForm) {
  for (int first = 0; first < 256; ++first) {
    // A second of -1 stands for no second byte, so each first byte is also tried alone: 256
    // greetings of one byte and 65536 of two.
    for (int second = -1; second < 256; ++second) {
      std::string greeting(1, static_cast<char>(first));
      if (second >= 0) greeting += static_cast<char>(second);
      ASSERT_EQ(FaultOf(greeting), "") << first << " " << second;
    }
  }
  // The 26 bytes give 17576 greetings of three, enough to complete sequences such as ESC [ m and
  // to cut others short. Trying all 256 values in three places would take over sixteen million.
  const std::string_view alphabet = "\033[]P_^X\\\a\x18\x1a\r\n;0?$ mAHsu\x9b\xc2\x7f"sv;
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        const std::string greeting{a, b, c};
        ASSERT_EQ(FaultOf(greeting), "") << greeting;
      }
    }
  }
}

}  // namespace
}  // namespace yg
