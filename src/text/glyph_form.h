// How the bytes of code page 437 are sent to whoever reads them: a file gets
// them as they are, a terminal or a mail gets each as a glyph in the
// character set that the locale names, or as a plain ASCII stand-in where that
// set is neither UTF-8 nor code page 437. A terminal of an 8-bit set takes
// UTF-8's bytes 0x80-0x9F as C1 controls (CSI, OSC, DCS), so only these two
// sets get more than ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yg {

enum class GlyphForm : std::uint8_t {
  kBytes,  // not a terminal (a file, a pipe): the bytes as they are
  kUtf8,   // each byte as its glyph in UTF-8
  kCp437,  // the byte itself, control codes as '?' and NUL as a blank
  kAscii,  // ASCII alone: each glyph as a plain stand-in of one column
};

// One byte in a form: its glyph, one column wide. No form but kBytes gives a
// control code; kAscii gives no byte over 0x7E.
std::string_view GlyphOf(std::uint8_t byte, GlyphForm form);
// Each byte of cp437 as GlyphOf gives it.
std::string GlyphsOf(std::string_view cp437, GlyphForm form);

// Text in UTF-8 whose characters are code page 437 glyphs, as ShownLine makes
// it, in another form: kUtf8 and kBytes keep it as it is; in kCp437 and kAscii
// each character becomes GlyphOf its byte, and one that is no glyph (or no
// UTF-8) a '?'. ASCII stays ASCII: the line ends and the escape sequences that
// the writer meant are its own.
std::string ReencodeGlyphs(std::string_view utf8Glyphs, GlyphForm form);

// The VT100 line-drawing letter (j k l m n q t u v w x, as terminfo's acsc
// names them) that draws a box or line glyph, single or double; 0 for a byte
// that is none.
char LineDrawingLetter(std::uint8_t byte);

// True for the code set names of code page 437 ("CP437", "IBM437", "437"), in
// any letter case.
bool IsCp437CodeSet(const char* codeSet);
// The form for a code set: UTF-8, code page 437, or kAscii for any other (and
// for none).
GlyphForm GlyphFormOfCodeSet(const char* codeSet);
// The form that LC_CTYPE's code set asks for, read without leaving the C
// library's locale changed. A locale that the system lacks counts by the code
// set its name gives ("en_US.UTF-8").
GlyphForm GlyphFormOfLocale();

}  // namespace yg
