#include "keyboard/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/key_actions.h"

namespace yg {
namespace {

using namespace std::string_literals;

KeyEvent C(int code) {
  return {true, CharKey(static_cast<std::uint8_t>(code))};
}
KeyEvent X(int scan) {
  return {true, ExtendedKey(static_cast<std::uint8_t>(scan))};
}
const KeyEvent kUnknown{false, {}};
const KeyEvent kBreak{true, kCtrlBreak};

std::string Describe(const std::vector<KeyEvent>& events) {
  std::string out;
  for (const KeyEvent& e : events) {
    out += e.known ? "(" + std::to_string(e.key.code) + "," + std::to_string(e.key.scan) + ")"
                   : "(unknown)";
  }
  return out;
}

// Feeds the bytes whole or one at a time; at the end the wait for more runs out.
std::vector<KeyEvent> Decode(std::string_view bytes, bool oneAtATime, bool raw = false) {
  KeyDecoder decoder(raw);
  if (oneAtATime) {
    for (char ch : bytes) decoder.Feed(std::string_view(&ch, 1));
  } else {
    decoder.Feed(bytes);
  }
  if (decoder.WaitMs()) decoder.TimedOut();
  EXPECT_FALSE(decoder.WaitMs().has_value());
  std::vector<KeyEvent> events;
  while (decoder.HasEvent()) events.push_back(decoder.TakeEvent());
  return events;
}

struct DecodeCase {
  std::string bytes;
  std::vector<KeyEvent> keys;
};

const std::vector<DecodeCase>& DecodeCases() {
  static const std::vector<DecodeCase> cases = {
      // Plain bytes.
      {"a", {C('a')}},
      {"Y", {C('Y')}},
      {"\x03", {C(3)}},
      {"\r", {C(13)}},
      {"\t", {C(9)}},
      {"\x7f", {C(8)}},
      {"\x08", {C(8)}},
      {"\x1c\x1d\x1e\x1f", {C(28), C(29), C(30), C(31)}},
      {"\0"s, {X(scan::kCtrl2)}},
      {"a\x1b[Db", {C('a'), X(scan::kLeft), C('b')}},
      // A lone Esc, two of them, Esc and Alt.
      {"\x1b", {C(27)}},
      {"\x1b\x1b", {C(27), C(27)}},
      {"\x1b\x1bx", {C(27), X(scan::kAltX)}},
      // Esc, then Alt-[ or Alt-O held until the wait ran out: no sequence came.
      {"\x1b\x1b[", {C(27), X(scan::kAltLeftBracket)}},
      {"\x1b\x1bO", {C(27), X(scan::kAltO)}},
      // Alt with a letter, a digit, minus and equals.
      {"\x1bq", {X(scan::kAltQ)}},
      {"\x1bQ", {X(scan::kAltQ)}},
      {"\x1bR", {X(scan::kAltR)}},
      {"\x1bZ", {X(scan::kAltZ)}},
      {"\x1bp", {X(scan::kAltP)}},
      {"\x1b"
       "a",
       {X(scan::kAltA)}},
      {"\x1bl", {X(scan::kAltL)}},
      {"\x1bz", {X(scan::kAltZ)}},
      {"\x1bm", {X(scan::kAltM)}},
      {"\x1bx", {X(scan::kAltX)}},
      {"\x1b"
       "1",
       {X(scan::kAlt1)}},
      {"\x1b"
       "0",
       {X(scan::kAlt0)}},
      {"\x1b-", {X(scan::kAltMinus)}},
      {"\x1b=", {X(scan::kAltEquals)}},
      {"\x1bO", {X(scan::kAltO)}},
      {"\x1b[", {X(scan::kAltLeftBracket)}},
      {"\x1b\x7f", {X(scan::kAltBackspace)}},
      // Alt-Backspace from a terminal whose Backspace sends BS.
      {"\x1b\x08", {X(scan::kAltBackspace)}},
      {"\x1b\x01", {kUnknown}},
      // xterm and VTE: CSI forms of normal cursor mode.
      {"\x1b[A", {X(scan::kUp)}},
      {"\x1b[B", {X(scan::kDown)}},
      {"\x1b[C", {X(scan::kRight)}},
      {"\x1b[D", {X(scan::kLeft)}},
      // PuTTY's Ctrl-arrows in normal cursor mode; old xterm's SS3 forms
      // with a modifier keep it.
      {"\x1bOA", {X(scan::kCtrlUp)}},
      {"\x1bOB", {X(scan::kCtrlDown)}},
      {"\x1bOC", {X(scan::kCtrlRight)}},
      {"\x1bOD", {X(scan::kCtrlLeft)}},
      {"\x1bO5D", {X(scan::kCtrlLeft)}},
      {"\x1bO2D", {X(scan::kLeft)}},
      {"\x1bO3C", {X(scan::kAltRight)}},
      {"\x1b\x1bOD", {X(scan::kAltLeft)}},
      {"\x1b[H", {X(scan::kHome)}},
      {"\x1b[F", {X(scan::kEnd)}},
      {"\x1bOH", {X(scan::kHome)}},
      {"\x1bOF", {X(scan::kEnd)}},
      {"\x1b[2~", {X(scan::kIns)}},
      {"\x1b[3~", {X(scan::kDel)}},
      {"\x1b[5~", {X(scan::kPgUp)}},
      {"\x1b[6~", {X(scan::kPgDn)}},
      {"\x1b[Z", {X(scan::kShiftTab)}},
      {"\x1bOP", {X(scan::kF1)}},
      {"\x1bOQ", {X(scan::FunctionKey(scan::kF1, 2))}},
      {"\x1bOR", {X(scan::FunctionKey(scan::kF1, 3))}},
      {"\x1bOS", {X(scan::FunctionKey(scan::kF1, 4))}},
      {"\x1b[15~", {X(scan::FunctionKey(scan::kF1, 5))}},
      {"\x1b[17~", {X(scan::FunctionKey(scan::kF1, 6))}},
      {"\x1b[18~", {X(scan::FunctionKey(scan::kF1, 7))}},
      {"\x1b[19~", {X(scan::FunctionKey(scan::kF1, 8))}},
      {"\x1b[20~", {X(scan::FunctionKey(scan::kF1, 9))}},
      {"\x1b[21~", {X(scan::kF10)}},
      {"\x1b[23~", {X(scan::kF11)}},
      {"\x1b[24~", {X(scan::kF12)}},
      {"\x1bOM", {C(13)}},
      {"\x1bOk", {C('+')}},
      {"\x1bOp", {C('0')}},
      // Modifier parameters 2 to 8.
      {"\x1b[1;2D", {X(scan::kLeft)}},
      {"\x1b[1;3D", {X(scan::kAltLeft)}},
      {"\x1b[1;4D", {X(scan::kAltLeft)}},
      {"\x1b[1;5D", {X(scan::kCtrlLeft)}},
      {"\x1b[1;6D", {X(scan::kCtrlLeft)}},
      {"\x1b[1;7D", {X(scan::kAltLeft)}},
      {"\x1b[1;8D", {X(scan::kAltLeft)}},
      {"\x1b[1;5C", {X(scan::kCtrlRight)}},
      {"\x1b[1;5A", {X(scan::kCtrlUp)}},
      {"\x1b[1;5B", {X(scan::kCtrlDown)}},
      {"\x1b[1;5H", {X(scan::kCtrlHome)}},
      {"\x1b[1;5F", {X(scan::kCtrlEnd)}},
      {"\x1b[5;5~", {X(scan::kCtrlPgUp)}},
      {"\x1b[6;5~", {X(scan::kCtrlPgDn)}},
      {"\x1b[3;5~", {X(scan::kCtrlDel)}},
      {"\x1b[1;2P", {X(scan::kShiftF1)}},
      {"\x1b[1;5P", {X(scan::kCtrlF1)}},
      {"\x1b[1;3P", {X(scan::kAltF1)}},
      {"\x1b[1;5S", {X(scan::FunctionKey(scan::kCtrlF1, 4))}},
      {"\x1bO5P", {X(scan::kCtrlF1)}},
      {"\x1bO1;5P", {X(scan::kCtrlF1)}},
      {"\x1bO2Q", {X(scan::FunctionKey(scan::kShiftF1, 2))}},
      {"\x1b[15;2~", {X(scan::FunctionKey(scan::kShiftF1, 5))}},
      {"\x1b[15;5~", {X(scan::FunctionKey(scan::kCtrlF1, 5))}},
      {"\x1b[21;3~", {X(scan::kAltF10)}},
      {"\x1b[23;2~", {X(scan::kShiftF11)}},
      {"\x1b[24;5~", {X(scan::kCtrlF12)}},
      {"\x1b[24;3~", {X(scan::kAltF12)}},
      // Meta, parameters 9 to 16 (kitty, xterm with modifyOtherKeys): the Alt key.
      {"\x1b[1;9D", {X(scan::kAltLeft)}},
      {"\x1b[1;10P", {X(scan::kAltF1)}},
      {"\x1b[1;13C", {X(scan::kAltRight)}},
      {"\x1b[1;16D", {X(scan::kAltLeft)}},
      {"\x1b[1;17D", {kUnknown}},
      // vt220 and PuTTY function keys; tmux and screen Home and End.
      {"\x1b[11~", {X(scan::kF1)}},
      {"\x1b[12~", {X(scan::FunctionKey(scan::kF1, 2))}},
      {"\x1b[13~", {X(scan::FunctionKey(scan::kF1, 3))}},
      {"\x1b[14~", {X(scan::FunctionKey(scan::kF1, 4))}},
      {"\x1b[1~", {X(scan::kHome)}},
      {"\x1b[4~", {X(scan::kEnd)}},
      {"\x1b[1;5~", {X(scan::kCtrlHome)}},
      // rxvt.
      {"\x1b[7~", {X(scan::kHome)}},
      {"\x1b[8~", {X(scan::kEnd)}},
      {"\x1b[7^", {X(scan::kCtrlHome)}},
      {"\x1b[8^", {X(scan::kCtrlEnd)}},
      {"\x1bOd", {X(scan::kCtrlLeft)}},
      {"\x1bOc", {X(scan::kCtrlRight)}},
      {"\x1bOa", {X(scan::kCtrlUp)}},
      {"\x1b[a", {X(scan::kUp)}},
      {"\x1b[d", {X(scan::kLeft)}},
      {"\x1b[11^", {X(scan::kCtrlF1)}},
      {"\x1b[21^", {X(scan::kCtrlF10)}},
      {"\x1b[24^", {X(scan::kCtrlF12)}},
      {"\x1b[2$", {X(scan::kIns)}},
      {"\x1b[23$", {X(scan::kShiftF11)}},
      {"\x1b[24@", {X(scan::kCtrlF12)}},
      {"\x1b[25~", {X(scan::FunctionKey(scan::kShiftF1, 3))}},
      {"\x1b[34~", {X(scan::kShiftF10)}},
      {"\x1b\x1b[D", {X(scan::kAltLeft)}},
      {"\x1b\x1bOP", {X(scan::kAltF1)}},
      // The Linux console's F1 to F5.
      {"\x1b[[A", {X(scan::kF1)}},
      {"\x1b[[B", {X(scan::FunctionKey(scan::kF1, 2))}},
      {"\x1b[[C", {X(scan::FunctionKey(scan::kF1, 3))}},
      {"\x1b[[D", {X(scan::FunctionKey(scan::kF1, 4))}},
      {"\x1b[[E", {X(scan::FunctionKey(scan::kF1, 5))}},
      // Keys reported as CSI u or through modifyOtherKeys.
      {"\x1b[127;5u", {C(127)}},
      {"\x1b[8;5u", {C(127)}},
      {"\x1b[27;5;127~", {C(127)}},
      {"\x1b[127u", {C(8)}},
      {"\x1b[13;5u", {C(10)}},
      {"\x1b[27;5;13~", {C(10)}},
      {"\x1b[9;2u", {X(scan::kShiftTab)}},
      {"\x1b[27u", {C(27)}},
      // Ctrl-Break: the Pause key, with or without Ctrl.
      {"\x1b[57362u", {kBreak}},
      {"\x1b[57362;5u", {kBreak}},
      // Sub-parameters after ':' (kitty's event types, for one) are passed over.
      {"\x1b[1;5:1A", {X(scan::kCtrlUp)}},
      {"\x1b[1:2;3C", {X(scan::kAltRight)}},
      {"\x1b[57362;5:3u", {kBreak}},
      // UTF-8: code page 437 characters, and the others dropped.
      {"\xc3\xa9", {C(0x82)}},
      {"\xc3\xbc", {C(0x81)}},
      {"\xc2\xb7", {C(0xFA)}},
      {"\xe2\x96\x91", {C(0xB0)}},
      {"\xe2\x95\xac", {C(0xCE)}},
      {"\xc2\xa0", {C(0xFF)}},
      // The last continuation byte, BF: inverted question mark and y with diaeresis.
      {"\xc2\xbf", {C(0xA8)}},
      {"\xc3\xbf", {C(0x98)}},
      {"\xce\xb1", {C(0xE0)}},
      {"\xe2\x82\xac", {kUnknown}},
      {"\xf0\x9f\x98\x80", {kUnknown}},
      {"\xe2\x98\xba", {kUnknown}},
      {"\x1b\xc3\xa9", {kUnknown}},
      {"\xff", {kUnknown}},
      {"\x80", {kUnknown}},
      {"\xc0\xaf", {kUnknown, kUnknown}},
      {"\xe0\x80\xaf", {kUnknown}},
      // é spelt long in three and four bytes: a forged form, not é.
      {"\xe0\x83\xa9", {kUnknown}},
      {"\xf0\x80\x83\xa9", {kUnknown}},
      {"\xed\xa0\x80", {kUnknown}},
      {"\xc3"
       "a",
       {kUnknown, C('a')}},
      // Unknown and broken sequences are consumed whole and never typed.
      {"\x1b[1;5", {kUnknown}},
      {"\x1b[1;5\x03", {kUnknown, C(3)}},
      {"\x1b[1;5\x1b[D", {kUnknown, X(scan::kLeft)}},
      {"\x1bO\x0d", {kUnknown, C(13)}},
      {"\x1b[[\x01", {kUnknown, C(1)}},
      {"\x1b[?1;2c", {kUnknown}},
      {"\x1b[>0;276;0c", {kUnknown}},
      {"\x1b[200~", {kUnknown}},
      {"\x1b[12;40R", {kUnknown}},
      {"\x1b[1;99D", {kUnknown}},
      {"\x1b[5D", {kUnknown}},
      {"\x1b[I", {kUnknown}},
      {"\x1b[ q", {kUnknown}},
      {"\x1b[<0;10;5M", {kUnknown}},
      {"\x1b[" + std::string(100, '1') + "~x", {kUnknown, C('x')}},
      // Ctrl-Left with its body padded to the longest the decoder holds, and one byte more.
      {"\x1b[" + std::string(21, '0') + "1;5D", {X(scan::kCtrlLeft)}},
      {"\x1b[" + std::string(22, '0') + "1;5D", {kUnknown}},
      {"\x1bO;;;P", {kUnknown}},
      // A third parameter belongs to no key report but modifyOtherKeys' own.
      {"\x1b[1;5;1D", {kUnknown}},
      {"\x1b[15;5;1~", {kUnknown}},
      {"\x1b[13;5;1u", {kUnknown}},
      {"\x1b[2;1;1$", {kUnknown}},
      {"\x1b[27;5;127;1~", {kUnknown}},
      {"\x1bO1;5;1P", {kUnknown}},
  };
  return cases;
}

class KeyDecoderTest : public testing::TestWithParam<bool> {};

TEST_P(KeyDecoderTest, DecodesEveryFamily) {
  const bool oneAtATime = GetParam();
  for (const DecodeCase& c : DecodeCases()) {
    std::vector<KeyEvent> got = Decode(c.bytes, oneAtATime);
    EXPECT_EQ(got, c.keys) << "bytes " << testing::PrintToString(c.bytes) << " gave "
                           << Describe(got) << ", expected " << Describe(c.keys);
  }
}

TEST_P(KeyDecoderTest, DecodesTheWholeTableAsOneStream) {
  // All rows back to back: no row may swallow or spoil the next one.
  std::string stream;
  std::vector<KeyEvent> expected;
  for (const DecodeCase& c : DecodeCases()) {
    // A row that ends half-way waits for a timeout of its own.
    KeyDecoder probe;
    probe.Feed(c.bytes);
    if (probe.WaitMs()) continue;
    stream += c.bytes;
    expected.insert(expected.end(), c.keys.begin(), c.keys.end());
  }
  EXPECT_EQ(Decode(stream, GetParam()), expected);
}

INSTANTIATE_TEST_SUITE_P(WholeAndByteByByte, KeyDecoderTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "OneAtATime" : "Whole"; });

TEST(KeyDecoderWaitTest, EscWaitsShortAndSequencesLonger) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.WaitMs().has_value());
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.WaitMs(), KeyDecoder::kEscWaitMs);
  EXPECT_FALSE(decoder.HasEvent());
  decoder.Feed("[1;");
  EXPECT_EQ(decoder.WaitMs(), KeyDecoder::kSequenceWaitMs);
  EXPECT_GT(KeyDecoder::kSequenceWaitMs, KeyDecoder::kEscWaitMs);
  decoder.Feed("5D");
  EXPECT_FALSE(decoder.WaitMs().has_value());
  ASSERT_TRUE(decoder.HasEvent());
  EXPECT_EQ(decoder.TakeEvent(), X(scan::kCtrlLeft));
}

TEST(KeyDecoderLineTest, LineFeedIsEnterOnlyWhenTold) {
  for (bool lineFeedIsEnter : {false, true}) {
    KeyDecoder decoder(false, lineFeedIsEnter);
    decoder.Feed("ab\n\x1b\n");
    decoder.TimedOut();
    std::vector<KeyEvent> events;
    while (decoder.HasEvent()) events.push_back(decoder.TakeEvent());
    const KeyEvent lf = lineFeedIsEnter ? C(13) : C(10);
    // ESC LF stays Alt with a key of its own.
    EXPECT_EQ(Describe(events), Describe({C('a'), C('b'), lf, kUnknown})) << lineFeedIsEnter;
  }
}

TEST(KeyDecoderWaitTest, ResetDropsEventsAndAHalfSequence) {
  KeyDecoder decoder;
  decoder.Feed("ab\x1b[1");
  decoder.Reset();
  EXPECT_FALSE(decoder.HasEvent());
  EXPECT_FALSE(decoder.WaitMs().has_value());
  decoder.Feed("D");
  ASSERT_TRUE(decoder.HasEvent());
  EXPECT_EQ(decoder.TakeEvent(), C('D'));
}

TEST(KeyDecoderRawTest, Cp437TerminalSendsBytesAsTheyAre) {
  EXPECT_EQ(Decode("\x82\xb0\xff", false, true), (std::vector{C(0x82), C(0xB0), C(0xFF)}));
  EXPECT_EQ(Decode("\x1b\x82", false, true), (std::vector{kUnknown}));
}

TEST(KeyDecoderAltTest, AltWithACapitalIsAltWithTheLetter) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter == 'O') continue;  // ESC O begins a sequence; its own case is in the table
    const char lower = static_cast<char>(letter - 'A' + 'a');
    EXPECT_EQ(Describe(Decode(std::string("\x1b") + letter, false)),
              Describe(Decode(std::string("\x1b") + lower, false)))
        << letter;
  }
}

TEST(KeyDecoderAltTest, AltWithEveryLetterIsAListedAltKey) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::vector<KeyEvent> got = Decode(std::string("\x1b") + letter, false);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].known) << letter;
    EXPECT_EQ(got[0].key.code, 0) << letter;
    EXPECT_EQ(ExtendedKeyAction(got[0].key.scan), EditAction::kBell) << letter;
  }
}

}  // namespace
}  // namespace yg
