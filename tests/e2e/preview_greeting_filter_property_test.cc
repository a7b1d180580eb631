// Random greetings through the filter onto a terminal emulator. Made of pieces
// that the filter keeps (text of any byte but ESC, colours, cursor moves) and
// pieces that it leaves out (the strings, reports, modes, character sets and
// other sequences a terminal answers or keeps), a filtered greeting must paint
// what its kept pieces alone paint, cell for cell, with the cursor in the same
// place. No greeting, of pieces or of loose bytes, may make the terminal
// answer, ring, or set its title or a mode.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "harness/virtual_terminal.h"
#include "kit/preview_greeting_filter.h"
#include "support/greeting_output_form.h"
#include "text/cp437.h"

namespace yg::e2e {
namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

// A greeting, and what its kept pieces alone send a UTF-8 terminal.
struct Greeting {
  std::string bytes;
  std::string keptAlone;
  std::string log;
};

class RandomGreeting {
 public:
  explicit RandomGreeting(unsigned seed) : random_(seed) {}

  Greeting Make(int pieces) {
    Greeting g;
    for (int i = 0; i < pieces; ++i) {
      const int kind = Pick(0, 19);
      if (kind < 12) {
        std::string kept = kind < 7 ? Text(g) : kind < 10 ? Colours() : Move();
        g.bytes += kept;
        if (kind >= 7) g.keptAlone += kept;
        g.log += Printable(kept) + " ";
      } else {
        const std::string leftOut = LeftOut();
        g.bytes += leftOut;
        g.log += "[" + Printable(leftOut) + "] ";
      }
    }
    return g;
  }

  // Loose bytes, mostly those that start, continue and end sequences.
  std::string LooseBytes() {
    static constexpr std::string_view kOften =
        "\033\033\033[[]]P_^X\\\a\x18\x1a\r\n;;0123456789?> $!\"mtnchlq";
    std::string bytes;
    for (int n = Pick(0, 400); n > 0; --n) {
      bytes += Pick(0, 2) == 0
                   ? static_cast<char>(Pick(0, 255))
                   : kOften[static_cast<std::size_t>(Pick(0, static_cast<int>(kOften.size()) - 1))];
    }
    return bytes;
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  template <typename T>
  const T& OneOf(std::initializer_list<T> list) {
    return list.begin()[Pick(0, static_cast<int>(list.size()) - 1)];
  }

  static std::string Printable(std::string_view bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes) {
      if (c == 0x1B) {
        out << "ESC";
      } else if (c >= 0x20 && c < 0x7F) {
        out << c;
      } else {
        out << "<" << std::hex << int{c} << std::dec << ">";
      }
    }
    return out.str();
  }

  // Any byte but ESC; the kept pieces alone show each as its glyph.
  std::string Text(Greeting& g) {
    std::string text;
    for (int n = Pick(0, 24); n > 0; --n) {
      int byte = Pick(0, 9) < 6 ? Pick(0x20, 0x7E) : Pick(0, 255);
      if (byte == 0x1B) byte = '[';
      text += static_cast<char>(byte);
      const auto b = static_cast<std::uint8_t>(byte);
      g.keptAlone += b == '\r' || b == '\n' ? std::string(1, static_cast<char>(b))
                                            : std::string(Cp437ToUtf8(b));
    }
    return text;
  }

  std::string Number(int largest) {
    switch (Pick(0, 9)) {
      case 0:
        return "";
      case 1:
        return "00" + std::to_string(Pick(0, largest));
      default:
        return std::to_string(Pick(0, largest));
    }
  }

  // SGR of at most sixteen parameters, each within what terminals read alike.
  std::string Colours() {
    std::string params;
    int count = 0;
    for (int n = Pick(0, 8); n > 0 && count < 12; --n) {
      if (count > 0) params += ';';
      switch (Pick(0, 7)) {
        case 0:
          params += (Pick(0, 1) == 0 ? "38;5;" : "48;5;") + std::to_string(Pick(0, 255));
          count += 3;
          break;
        case 1:
          params += (Pick(0, 1) == 0 ? "38;2;" : "48;2;") + std::to_string(Pick(0, 255)) + ";" +
                    std::to_string(Pick(0, 255)) + ";" + std::to_string(Pick(0, 255));
          count += 5;
          break;
        case 2:
          params += Number(9);
          ++count;
          break;
        case 3:
          params += std::to_string(OneOf({0, 1, 4, 5, 7, 22, 24, 25, 27, 39, 49}));
          ++count;
          break;
        default:
          params += std::to_string(OneOf({30, 40, 90, 100}) + Pick(0, 7));
          ++count;
          break;
      }
    }
    return "\033[" + params + "m";
  }

  std::string Move() {
    const char final = OneOf({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'f', 's', 'u'});
    if (final == 's' || final == 'u') return std::string("\033[") + final;
    std::string params;
    for (int n = Pick(0, 3); n > 0; --n) {
      params += Pick(0, 15) == 0 ? "99999999" : Number(final == 'H' || final == 'f' ? 30 : 90);
      if (n > 1) params += ';';
    }
    return "\033[" + params + final;
  }

  std::string LeftOut() {
    switch (Pick(0, 4)) {
      case 0:
        return "\033]" +
               std::string(OneOf<std::string_view>(
                   {"0;", "2;", "52;c;", "8;;", "4;1;rgb:ff/00/00", "10;?", "11;?", "", "1337;"})) +
               Payload(true) + (Pick(0, 1) == 0 ? "\a" : "\033\\");
      case 1:
        return "\033" + std::string(1, OneOf({'P', 'X', '^', '_'})) +
               std::string(OneOf<std::string_view>({"$qm", "+q544e", "$q\"p", "", "1$r"})) +
               Payload(false) + "\033\\";
      case 2:
        return "\033" +
               std::string(OneOf<std::string_view>(
                   {"[6n",      "[5n",      "[c",      "[>c",   "[=c",      "[21t",   "[18t",
                    "[14t",     "[8;9;99t", "[?1049h", "[?25l", "[?1h",     "[?5h",   "[?1000h",
                    "[?2004h",  "[2J",      "[K",      "[4h",   "[20h",     "[1;10r", "[?6h",
                    "[?7l",     "[?69h",    "[2 q",    "[!p",   "[?2026$p", "[?31m",  "[>4;1m",
                    "[38:5:1m", "[31$m",    "[5d",     "[3L",   "[3M",      "[3P",    "[3@",
                    "[3X",      "[3S",      "[3T",     "[80b",  "[?6n",     "[?u"}));
      case 3:
        return OtherControlSequence();
      default:
        return OtherEscapeSequence();
    }
  }

  // A string's content: any byte but those that end it.
  std::string Payload(bool command) {
    std::string payload;
    for (int n = Pick(0, 30); n > 0; --n) {
      const auto byte = static_cast<char>(Pick(0, 255));
      if (byte == '\033' || byte == '\x18' || byte == '\x1a' || (command && byte == '\a')) continue;
      payload += byte;
    }
    return payload;
  }

  // A control sequence of random bytes; one of a kept form gets a private marker.
  std::string OtherControlSequence() {
    std::string body;
    for (int n = Pick(0, 6); n > 0; --n) body += static_cast<char>(Pick(0x30, 0x3F));
    for (int n = Pick(0, 2); n > 0; --n) body += static_cast<char>(Pick(0x20, 0x2F));
    const auto final = static_cast<char>(Pick(0x40, 0x7E));
    const bool keptForm = body.find_first_not_of("0123456789;") == std::string::npos &&
                          std::string_view("mABCDEFGHfsu").find(final) != std::string_view::npos;
    return "\033[" + std::string(keptForm ? "?" : "") + body + final;
  }

  // ESC, intermediates and a final; one that would start a control sequence or
  // string gets an intermediate.
  std::string OtherEscapeSequence() {
    std::string body;
    for (int n = Pick(0, 2); n > 0; --n) body += static_cast<char>(Pick(0x20, 0x2F));
    const auto final = static_cast<char>(Pick(0x30, 0x7E));
    if (body.empty() && std::string_view("[]PX^_").find(final) != std::string_view::npos) {
      body = "(";
    }
    return "\033" + body + final;
  }

  std::mt19937 random_;
};

// What the terminal shows differently from the one fed the kept pieces alone.
std::string Difference(const VirtualTerminal& shown, const VirtualTerminal& kept) {
  std::ostringstream diff;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const CellLook a = shown.LookAt(r, c);
      const CellLook b = kept.LookAt(r, c);
      if (a != b || shown.OtherAttributesAt(r, c) != kept.OtherAttributesAt(r, c)) {
        diff << "cell " << r << "," << c << ": U+" << std::hex << static_cast<unsigned>(a.glyph)
             << " against U+" << static_cast<unsigned>(b.glyph) << std::dec << ", fg " << a.fg
             << "/" << b.fg << ", bg " << a.bg << "/" << b.bg;
        return diff.str();
      }
    }
  }
  if (shown.cursorRow() != kept.cursorRow() || shown.cursorCol() != kept.cursorCol()) {
    diff << "cursor at " << shown.cursorRow() << "," << shown.cursorCol() << " against "
         << kept.cursorRow() << "," << kept.cursorCol();
  }
  return diff.str();
}

// What the terminal did of its own after the filtered greeting.
std::string Reaction(VirtualTerminal& term) {
  if (std::string answers = term.TakeAnswers(); !answers.empty()) {
    return "the terminal answered " + std::to_string(answers.size()) + " bytes";
  }
  if (term.propertiesSet() != 0) return "a property was set (title: " + term.title() + ")";
  if (term.bells() != 0) return "the bell rang";
  if (!term.ProbeAutowrap()) return "autowrap is off";
  if (term.ProbeScrollRegion() != VirtualTerminal::Rows{1, kRows}) return "a scroll region";
  if (term.ProbeCursorKeysApplication()) return "cursor keys in application mode";
  return "";
}

TEST(GreetingFilterProperty, PaintsWhatTheKeptPiecesAlonePaint) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    RandomGreeting random(seed);
    const Greeting greeting = random.Make(60);
    const std::string filtered = GreetingForTerminal(greeting.bytes);
    ASSERT_EQ(testing::GreetingOutputFault(filtered), "") << "seed " << seed;
    VirtualTerminal shown(kRows, kCols);
    VirtualTerminal kept(kRows, kCols);
    shown.FeedThroughTty(filtered);
    kept.FeedThroughTty(greeting.keptAlone);
    ASSERT_EQ(Difference(shown, kept), "") << "seed " << seed << "\n"
                                           << greeting.log << "\nshown:\n"
                                           << shown.Dump() << "kept alone:\n"
                                           << kept.Dump();
    ASSERT_EQ(Reaction(shown), "") << "seed " << seed << "\n" << greeting.log;
  }
}

TEST(GreetingFilterProperty, LooseBytesNeverMakeTheTerminalAnswerOrChange) {
  RandomGreeting random(2024);
  for (int run = 1; run <= 1500; ++run) {
    const std::string bytes = random.LooseBytes();
    const std::string filtered = GreetingForTerminal(bytes);
    ASSERT_EQ(testing::GreetingOutputFault(filtered), "") << "run " << run;
    VirtualTerminal term(kRows, kCols);
    term.FeedThroughTty(filtered);
    ASSERT_EQ(Reaction(term), "") << "run " << run;
  }
}

}  // namespace
}  // namespace yg::e2e
