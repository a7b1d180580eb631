// A terminal emulator (libvterm) that tests feed with a program's output and
// then read like a person looks at a screen: the glyph, colours and blink of
// each cell, the cursor's place, visibility and shape. Rows and columns count
// from 1, as the program's screen does.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yg::e2e {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The cursor shapes DECSCUSR can set, as libvterm reports them.
enum class TerminalCursorShape { kBlock, kUnderline, kBar };

// What a person sees of one cell (colours as PC codes, see ForegroundAt).
struct CellLook {
  char32_t glyph = U' ';
  int fg = -1;
  int bg = -1;
  bool blink = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// What colour the cells a terminal blanks by itself get (erased, inserted or
// scrolled in): the background set by SGR, as xterm and VTE do (terminfo's bce),
// or the terminal's default, as GNU screen, tmux and the VT220 do.
enum class BlankColour { kBackground, kDefault };

class VirtualTerminal {
 public:
  // libvterm, held to three rules of the real terminals where it differs from
  // them: CUU and CUD stop at the scroll region's margins (VT100, xterm, VTE
  // and the Linux console do; libvterm 0.1.4 lets the cursor pass), a cell
  // that the terminal blanks itself (erased, inserted, deleted into or scrolled
  // in) never blinks (libvterm gives it the pen's blink), and with
  // BlankColour::kDefault every blanked cell takes the default colours.
  VirtualTerminal(int rows, int cols, BlankColour blanks = BlankColour::kBackground);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Interprets bytes as the terminal would (UTF-8 on). Everything fed is also kept
  // in received(). Answers the terminal produces (such as the cursor position for
  // CSI 6n) collect in TakeAnswers(); a program's harness sends them back.
  void Feed(std::string_view bytes);
  // The same, through a tty's output processing (onlcr): each LF as CR LF,
  // as a program's lines reach a terminal.
  void FeedThroughTty(std::string_view bytes);
  std::string TakeAnswers();
  const std::string& received() const { return received_; }
  // Changes the emulated size (the program learns it separately, from its tty).
  void Resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // -- Cells ---------------------------------------------------------------
  // The character shown in a cell; a cell never written or erased reads as U+0020.
  char32_t CodepointAt(int row, int col) const;
  // Cells [col, col+len) of a row as UTF-8, exactly (blanks kept).
  std::string TextAt(int row, int col, int len) const;
  // A whole row as UTF-8 with its trailing blanks removed.
  std::string RowText(int row) const;
  // All rows (trailing blanks removed) joined by '\n': for failure messages.
  std::string Dump() const;
  // True when some row holds the UTF-8 text.
  bool Contains(std::string_view utf8) const;
  // The rows whose text begins with the UTF-8 text, from the top down.
  std::vector<int> RowsStartingWith(std::string_view utf8) const;

  // Colours as PC colour codes (0 black, 1 blue, ... 7 light grey, 8 dark grey, ...
  // 15 white): SGR 30-37/40-47 give 0-7 and 90-97/100-107 give 8-15, translated from
  // the ANSI order. -1 when the cell has the terminal's default colour (no SGR set
  // one) or a colour outside the 16.
  int ForegroundAt(int row, int col) const;
  int BackgroundAt(int row, int col) const;
  // The colour as libvterm's palette renders it (defaults included).
  Rgb ForegroundRgbAt(int row, int col) const;
  Rgb BackgroundRgbAt(int row, int col) const;
  bool BlinkAt(int row, int col) const;
  // Glyph, colours and blink in one look.
  CellLook LookAt(int row, int col) const;
  // Attributes other than colour and blink that the program never sets (bold,
  // underline, italic, reverse, strike): true when any is on.
  bool OtherAttributesAt(int row, int col) const;

  // -- Cursor and modes ----------------------------------------------------------
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  TerminalCursorShape cursorShape() const { return cursorShape_; }
  bool cursorBlinking() const { return cursorBlink_; }
  int bells() const { return bells_; }
  // The alternate screen (DECSET 1049, 47) is on; the window title set by OSC 0 or 2.
  bool altScreen() const { return altScreen_; }
  const std::string& title() const { return title_; }
  // How many times anything fed set one of the terminal's properties (title,
  // icon name, cursor, alternate or reverse screen, mouse reports, ...).
  int propertiesSet() const { return propertiesSet_; }

  // Modes found by behaviour: everything received so far is replayed into a fresh
  // terminal of the same size, which then gets a probe. This terminal is untouched.
  // Autowrap: does a glyph written after the last column go to the next row?
  bool ProbeAutowrap() const;
  // The scroll region's rows (top, bottom): the rows that a line feed on the
  // bottom margin moves.
  struct Rows {
    int top = 0, bottom = 0;
    friend bool operator==(const Rows&, const Rows&) = default;
  };
  Rows ProbeScrollRegion() const;
  // Cursor keys in application mode (DECCKM): does Up send ESC O A, not ESC [ A?
  bool ProbeCursorKeysApplication() const;

 private:
  friend struct VirtualTerminalCallbacks;
  void Create();
  // One byte of input through the two rules above; bytes that need no rule
  // collect in plain, which is written to libvterm before any that does.
  void Interpret(char byte, std::string& plain);
  void EndSequence(std::string& plain);
  void Write(std::string& plain);
  // Feeds a sequence that blanks cells (plain first): without blink, and in the
  // default colours under BlankColour::kDefault, the pen kept.
  void Blank(const std::string& sequence, std::string& plain);
  VTermScreenCell CellAt(int row, int col) const;
  int PcCodeOf(VTermColor colour) const;
  Rgb RgbOf(VTermColor colour) const;

  int rows_;
  int cols_;
  BlankColour blanks_;
  enum class Parse : std::uint8_t { kGround, kEscape, kCsi };
  Parse parse_ = Parse::kGround;
  std::string sequence_;  // ESC and what followed, while incomplete
  int marginTop_ = 1;
  int marginBottom_ = 0;  // 0: the last row
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string received_;
  std::string answers_;
  bool cursorVisible_ = true;
  bool cursorBlink_ = true;
  TerminalCursorShape cursorShape_ = TerminalCursorShape::kBlock;
  int bells_ = 0;
  bool altScreen_ = false;
  std::string title_;
  int propertiesSet_ = 0;
};

// The UTF-8 form of one code point.
std::string Utf8Of(char32_t codepoint);

}  // namespace yg::e2e
