#include "text/glyph_form.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <strings.h>

#include <array>
#include <cstring>
#include <optional>

#include "text/cp437.h"

namespace yg {

namespace {

// The ASCII stand-in of each byte, sixteen to a row, the glyphs in the
// comments: lines as '+', '-' and '|' (double ones too, as terminals draw
// them without a line-drawing set), shades and blocks as ':' and '#', letters
// as the letter without its accent, other signs as a look-alike or '?'.
constexpr std::string_view kStandIns =
    " ??????o?o?????*"    // 0x00  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!?\?-|^v><+-^v"   // 0x10 ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    " !\"#$%&'()*+,-./"   // 0x20
    "0123456789:;<=>?"    // 0x30
    "@ABCDEFGHIJKLMNO"    // 0x40
    "PQRSTUVWXYZ[\\]^_"   // 0x50
    "`abcdefghijklmno"    // 0x60
    "pqrstuvwxyz{|}~?"    // 0x70                ⌂
    "CueaaaaceeeiiiAA"    // 0x80 ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"    // 0x90 ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--?\?!<>"   // 0xA0 áíóúñÑªº¿⌐¬½¼¡«»
    "::#|++++++|+++++"    // 0xB0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++-++"    // 0xC0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#####"    // 0xD0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "asGpSsutFOOd?fe?"    // 0xE0 αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><?\?/~o..?n2# ";  // 0xF0 ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■
static_assert(kStandIns.size() == 256);

// 0xB3-0xDA, the box and line glyphs: the VT100 letter of each.
constexpr std::uint8_t kFirstLine = 0xB3;
constexpr std::string_view kLineLetters =
    "xuuukkuxkjjjk"     // 0xB3 │┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"  // 0xC0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl";      // 0xD0 ╨╤╥╙╘╒╓╫╪┘┌
static_assert(kLineLetters.size() == 0xDA - kFirstLine + 1);

constexpr bool IsControl(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}

// A code page 437 terminal would act on a control code instead of showing it.
constexpr std::array<char, 256> kCp437Bytes = [] {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) {
    const auto byte = static_cast<std::uint8_t>(i);
    table[i] = byte == 0 ? ' ' : IsControl(byte) ? '?' : static_cast<char>(byte);
  }
  return table;
}();

constexpr std::array<char, 256> kRawBytes = [] {
  std::array<char, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<char>(i);
  return table;
}();

// The code point of the UTF-8 character at text[*at], moving past it; nothing
// for a byte that starts no whole character (it alone is passed).
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t* at) {
  const auto lead = static_cast<std::uint8_t>(text[*at]);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 4;
  if (lead < 0xC2 || lead > 0xF4 || *at + length > text.size()) {
    ++*at;
    return std::nullopt;
  }
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(text[*at + k]);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return std::nullopt;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  *at += length;
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  return cp;
}

bool IsUtf8CodeSet(const char* codeSet) {
  return strcasecmp(codeSet, "UTF-8") == 0 || strcasecmp(codeSet, "UTF8") == 0;
}

// The code set part of a locale's name: "UTF-8" of "en_US.UTF-8@euro".
std::string CodeSetInName(const char* name) {
  const char* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
  if (dot == nullptr) return {};
  const std::string_view rest(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

// The name that LC_CTYPE takes from the environment, as setlocale reads it.
const char* LocaleNameOfCtype() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

std::string_view GlyphOf(std::uint8_t byte, GlyphForm form) {
  switch (form) {
    case GlyphForm::kBytes:
      return std::string_view(&kRawBytes[byte], 1);
    case GlyphForm::kUtf8:
      return Cp437ToUtf8(byte);
    case GlyphForm::kCp437:
      return std::string_view(&kCp437Bytes[byte], 1);
    case GlyphForm::kAscii:
      break;
  }
  return kStandIns.substr(byte, 1);
}

std::string GlyphsOf(std::string_view cp437, GlyphForm form) {
  if (form == GlyphForm::kBytes) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) out += GlyphOf(static_cast<std::uint8_t>(c), form);
  return out;
}

std::string ReencodeGlyphs(std::string_view utf8Glyphs, GlyphForm form) {
  if (form == GlyphForm::kUtf8 || form == GlyphForm::kBytes) return std::string(utf8Glyphs);
  std::string out;
  out.reserve(utf8Glyphs.size());
  for (std::size_t at = 0; at < utf8Glyphs.size();) {
    const auto byte = static_cast<std::uint8_t>(utf8Glyphs[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    const std::optional<char32_t> cp = NextCharacter(utf8Glyphs, &at);
    const std::optional<std::uint8_t> glyph = cp ? Cp437FromUnicode(*cp) : std::nullopt;
    out += glyph ? GlyphOf(*glyph, form) : "?";
  }
  return out;
}

char LineDrawingLetter(std::uint8_t byte) {
  if (byte < kFirstLine || byte >= kFirstLine + kLineLetters.size()) return 0;
  return kLineLetters[byte - kFirstLine];
}

bool IsCp437CodeSet(const char* codeSet) {
  if (codeSet == nullptr) return false;
  return strcasecmp(codeSet, "CP437") == 0 || strcasecmp(codeSet, "IBM437") == 0 ||
         strcasecmp(codeSet, "437") == 0;
}

GlyphForm GlyphFormOfCodeSet(const char* codeSet) {
  if (codeSet == nullptr) return GlyphForm::kAscii;
  if (IsUtf8CodeSet(codeSet)) return GlyphForm::kUtf8;
  return IsCp437CodeSet(codeSet) ? GlyphForm::kCp437 : GlyphForm::kAscii;
}

GlyphForm GlyphFormOfLocale() {
  // The rest of the program works in the C locale: it is put back at once.
  const char* before = setlocale(LC_CTYPE, nullptr);
  const std::string previous = before != nullptr ? before : "C";
  GlyphForm form = GlyphForm::kAscii;
  if (setlocale(LC_CTYPE, "") != nullptr) {
    form = GlyphFormOfCodeSet(nl_langinfo(CODESET));
  } else {
    // A server that lacks the locale an ssh client sent: the terminal is still
    // the one that the name says.
    form = GlyphFormOfCodeSet(CodeSetInName(LocaleNameOfCtype()).c_str());
  }
  setlocale(LC_CTYPE, previous.c_str());
  return form;
}

}  // namespace yg
