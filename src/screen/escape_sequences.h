// Every control sequence the program sends to a terminal, by name, and the
// forms it matches against (the cursor report, terminfo's entries). Each is the
// VT100/xterm form, with its mnemonic and where it is defined: ECMA-48 (the
// clause), or the DEC private modes and functions that xterm documents. Counts
// of 1 and the default parameters are left out, as terminals read them the same.
#pragma once

#include <string>
#include <string_view>

namespace yg::esc {

inline void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += digits[--len];
}

// CSI, an optional count (left out when it is 1) and a final byte.
inline std::string Counted(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) AppendNumber(s, n);
  s += final;
  return s;
}

// -- Single controls (ECMA-48 clause 8.3) --------------------------------------
// ESC, 8.3.48: the byte that starts every sequence, as the key decoder and the
// kit's filters meet it in what they read.
inline constexpr char kEsc = '\x1b';
inline constexpr std::string_view kBel = "\a";             // BEL, 8.3.3
inline constexpr std::string_view kCarriageReturn = "\r";  // CR, 8.3.15
inline constexpr std::string_view kLineFeed = "\n";        // LF, 8.3.74
inline constexpr std::string_view kShiftIn = "\x0f";       // SI (LS0), 8.3.119: G0 in GL

// CSI (ECMA-48 5.4, 7-bit form ESC [): the start of every control sequence here.
inline constexpr std::string_view kCsi = "\x1b[";

// -- Character set and modes -------------------------------------------------
// SCS: designate US ASCII as G0 (ESC ( B; ECMA-35 / VT100).
inline constexpr std::string_view kDesignateAsciiG0 = "\x1b(B";
// RM 4: replace mode, insertion off (IRM, ECMA-48 8.3.106 and 7.2.10).
inline constexpr std::string_view kReplaceMode = "\x1b[4l";
// DECOM off: rows and columns count from the screen's corner, not the margins.
inline constexpr std::string_view kOriginModeOff = "\x1b[?6l";
// DECAWM: a glyph in the last column wraps to the next row (on) or stays (off).
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// DECCKM reset: the cursor keys send their CSI forms (normal mode), not SS3.
inline constexpr std::string_view kCursorKeysNormal = "\x1b[?1l";
// DECTCEM: the text cursor hidden or shown.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

// DECSCUSR (CSI Ps SP q): the cursor's shape.
enum class CursorStyle : int {
  kTerminalDefault = 0,
  kSteadyBlock = 2,
  kSteadyUnderline = 4,
};
inline std::string SetCursorStyle(CursorStyle style) {
  std::string s = "\x1b[";
  AppendNumber(s, static_cast<int>(style));
  s += " q";
  return s;
}

// DECSTBM (CSI top ; bottom r): the scroll region; it homes the cursor.
inline std::string ScrollRegion(int top, int bottom) {
  std::string s = "\x1b[";
  AppendNumber(s, top);
  s += ';';
  AppendNumber(s, bottom);
  s += 'r';
  return s;
}
// DECSTBM without parameters: the whole screen scrolls; it homes the cursor.
inline constexpr std::string_view kWholeScreenScrolls = "\x1b[r";

// -- Colours -----------------------------------------------------------------
// SGR (ECMA-48 8.3.117, CSI Ps ; ... m) with the parameters as given ("0;37;40").
inline std::string Sgr(std::string_view params) {
  std::string s = "\x1b[";
  s += params;
  s += 'm';
  return s;
}
// SGR 0: every attribute and both colours back to the terminal's defaults.
inline constexpr std::string_view kSgrReset = "\x1b[0m";
// SGR parameters used: 5 blink, 25 blink off, 30-37 and 90-97 foreground,
// 40-47 background (ECMA-48 8.3.117; 90-97 are aixterm's bright colours).
inline constexpr int kSgrNormal = 0;
inline constexpr int kSgrBlink = 5;
inline constexpr int kSgrBlinkOff = 25;
inline constexpr int kSgrForeground = 30;
inline constexpr int kSgrBrightForeground = 90;
inline constexpr int kSgrBackground = 40;

// -- Cursor moves ------------------------------------------------------------
// CUP (8.3.21): to row and column, counting from 1.
inline std::string Cup(int row, int col) {
  std::string s = "\x1b[";
  if (row != 1 || col != 1) AppendNumber(s, row);
  if (col != 1) {
    s += ';';
    AppendNumber(s, col);
  }
  s += 'H';
  return s;
}
// CUU, CUD (8.3.22, 8.3.19): up and down; both stop at a scroll margin they meet.
inline std::string Cuu(int n) {
  return Counted(n, 'A');
}
inline std::string Cud(int n) {
  return Counted(n, 'B');
}
// CUF, CUB (8.3.20, 8.3.18): right and left within the row.
inline std::string Cuf(int n) {
  return Counted(n, 'C');
}
inline std::string Cub(int n) {
  return Counted(n, 'D');
}
// CHA (8.3.9): to a column of the row, counting from 1.
inline std::string Cha(int col) {
  return Counted(col, 'G');
}

// -- Erasing, inserting and deleting -------------------------------------------
// Where the terminal has bce, the cells these blank take the SGR background.
// ED 2 (8.3.39): the whole screen blanked; the cursor stays.
inline constexpr std::string_view kEraseDisplay = "\x1b[2J";
// EL 0 (8.3.41): from the cursor to the end of the row; the cursor stays.
inline constexpr std::string_view kEraseToEndOfLine = "\x1b[K";
// ECH (8.3.38): n cells from the cursor blanked; the cursor stays.
inline std::string Ech(int n) {
  return Counted(n, 'X');
}
// ICH (8.3.64): n blank cells inserted at the cursor, the rest of the row
// moving right (its last cells drop off); the cursor stays.
inline std::string Ich(int n) {
  return Counted(n, '@');
}
// DCH (8.3.26): n cells deleted at the cursor, the rest of the row moving left,
// blanks coming in at its end; the cursor stays.
inline std::string Dch(int n) {
  return Counted(n, 'P');
}

// -- Reports -----------------------------------------------------------------
// DSR 6 (8.3.35): asks for the cursor's place; the answer is CPR (ESC [ r ; c R).
inline constexpr std::string_view kAskCursorPosition = "\x1b[6n";

// -- What a greeting screen keeps ---------------------------------------------
// The final bytes of the control sequences that the preview lets through from
// a greeting, re-sent as CSI, decimal parameters and one of these: SGR (8.3.117),
// CUU, CUD, CUF, CUB (8.3.22, 8.3.19, 8.3.20, 8.3.18), CNL, CPL (8.3.12, 8.3.13),
// CHA (8.3.9), CUP, HVP (8.3.21, 8.3.63), and ANSI.SYS's save and restore of the
// cursor (CSI s, CSI u; xterm's SCOSC and SCORC).
inline constexpr char kSgrFinal = 'm';
inline constexpr char kCuuFinal = 'A';
inline constexpr char kCudFinal = 'B';
inline constexpr char kCufFinal = 'C';
inline constexpr char kCubFinal = 'D';
inline constexpr char kCnlFinal = 'E';
inline constexpr char kCplFinal = 'F';
inline constexpr char kChaFinal = 'G';
inline constexpr char kCupFinal = 'H';
inline constexpr char kHvpFinal = 'f';
inline constexpr char kSaveCursorFinal = 's';
inline constexpr char kRestoreCursorFinal = 'u';

// -- The same sequences as terminfo writes them --------------------------------
// The parameterised forms of ECH, ICH and DCH above in a terminfo entry (ech,
// ich, dch): an entry holding one of these takes the sequence sent here.
inline constexpr const char* kTerminfoEch = "\x1b[%p1%dX";
inline constexpr const char* kTerminfoIch = "\x1b[%p1%d@";
inline constexpr const char* kTerminfoDch = "\x1b[%p1%dP";

}  // namespace yg::esc
