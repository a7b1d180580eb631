// The user's terminal: the controlling tty, opened directly so that the screen
// works with standard output redirected. It shows the Screen model through a
// TerminalPainter, owns the tty modes from TakeOver to the end, and hands the
// terminal over around a command. Without a controlling terminal (cron, setsid)
// every screen operation does nothing and nothing fails.
//
// Use: OpenControlling; Screen::OpenScreen(1, 1, !stdoutIsConsole(), shows());
// TakeOver;
// Flush before every wait for a key or a command and at the end; Release and
// Reclaim around a command; Restore (or GiveBack) at the end.
//
// A run outside the terminal's foreground process group (a job started with &)
// counts as having no terminal. A terminal that cannot show the 80 by 24 cells
// of the screen (TERM dumb, empty or unset, or fewer than 80 columns or 24 rows
// at start) is sent plain lines only (shows()), never an escape sequence.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "screen/screen.h"
#include "screen/terminal_painter.h"
#include "system/sys.h"
#include "text/glyph_form.h"

namespace yg {

class Terminal {
 public:
  // No terminal: present() is false.
  Terminal() = default;
  // Opens /dev/tty (a missing one, or one whose foreground process group is
  // not ours, gives a Terminal that is not present) and
  // learns its size, its character set (the locale's, GlyphFormOfLocale) and
  // whether stdin and stdout are it.
  // Its reads, writes, waits and modes go through sys from then on.
  static Terminal OpenControlling(Sys& sys = RealSys());
  ~Terminal();
  Terminal(Terminal&& other) noexcept;
  Terminal& operator=(Terminal&& other) noexcept;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool present() const { return fd_ >= 0; }
  // The fd the keyboard reads; -1 without a terminal.
  int inputFd() const { return fd_; }
  // True when stdout (stdin) is a tty and the same device as the terminal.
  bool stdoutIsConsole() const { return stdoutIsConsole_; }
  bool stdinIsConsole() const { return stdinIsConsole_; }
  // The terminal's size as the tty reports it (24 rows, 80 columns where it
  // says 0 or nothing).
  int rows() const { return painter_.terminalRows(); }
  int cols() const { return painter_.terminalCols(); }
  // How glyphs are sent to it: the locale's form (UTF-8, code page 437 or
  // ASCII stand-ins).
  GlyphForm glyphForm() const { return glyphForm_; }
  // The grid, or the plain lines the screen model makes for this terminal;
  // kGrid too when there is no terminal.
  TerminalShows shows() const { return shows_; }
  // The terminal has no abilities at all (TERM dumb, empty or unset): it may
  // send whole lines ended by LF, so LF is taken as Enter.
  bool lineFeedIsEnter() const { return lineFeedIsEnter_; }
  // The terminal's character set is code page 437 (bytes go out and come in raw).
  bool rawCp437() const { return glyphForm_ == GlyphForm::kCp437; }

  // Saves the tty modes, sets the program's (no ICANON, ECHO, ISIG, IEXTEN,
  // IXON, ICRNL; VMIN 1, VTIME 0; output processing as found) and arms the
  // signal restore, and puts the cursor keys in normal mode. Shows nothing: the
  // terminal keeps what it shows until the model's first screen operation.
  // A terminal whose modes cannot be read or set (one that has hung up) is not
  // taken over: nothing is sent to it and nothing is given back.
  void TakeOver();
  // Brings the terminal up to the model in one write; the model's redirected
  // bytes go to stdout as they are, its plain lines to the terminal (a write
  // that is interrupted, short or would block goes on; one that fails
  // otherwise ends that write, and the run goes on).
  void Flush(Screen& screen);
  // For a command: the model's ReleaseScreen, a flush, then the terminal given
  // back (default colours and cursor shape, cursor shown at the model's cursor,
  // whole-screen scrolling, autowrap on, the saved modes).
  void Release(Screen& screen);
  // After the command: the program's modes again (cursor keys in normal mode
  // included), then the model's ReclaimScreen where the command left the
  // cursor. Where the program knows what the command wrote on standard output
  // (`printed`), it works that place out itself: a terminal's late answer
  // could otherwise reach the shell after the run. Otherwise the place is
  // asked for (CSI 6n, about one second; the model's cursor when there is no
  // answer).
  void Reclaim(Screen& screen, const std::string* printed = nullptr);
  // The end: the model's RestoreScreen, then GiveBack. Only the first call acts.
  void Restore(Screen& screen);
  // The end without the model's RestoreScreen (the ends that skip it): a last
  // flush, then the terminal given back as in Release. Only the first call acts.
  void GiveBack(Screen& screen);

  // Bytes typed while the terminal was asked for the cursor's place: the
  // keyboard takes them before reading more.
  std::string TakeUnreadInput();

 private:
  bool plain() const { return shows_ != TerminalShows::kGrid; }
  // Giving back: the last paint and the give-back in one write (Finish).
  void Flush(Screen& screen, bool givingBack);
  void WriteAll(int fd, const std::string& bytes) const;
  // tcsetattr with TCSADRAIN, again when a signal interrupts it.
  bool SetModes(const termios& modes) const;
  // The answer to CSI 6n, or false after the timeout.
  bool QueryCursor(int& row, int& col);
  // The size the tty reports, 24 rows or 80 columns for what it leaves at 0.
  void ReadSize(int& rows, int& cols) const;

  Sys* sys_ = &RealSys();
  int fd_ = -1;
  bool stdoutIsConsole_ = false;
  bool stdinIsConsole_ = false;
  GlyphForm glyphForm_ = GlyphForm::kUtf8;
  TerminalShows shows_ = TerminalShows::kGrid;
  bool lineFeedIsEnter_ = false;
  TerminalPainter painter_{24, 80};
  bool takenOver_ = false;
  bool released_ = false;
  bool ended_ = false;
  termios saved_{};
  termios program_{};
  std::string unread_;
};

// Where a terminal of rows by cols with autowrap on leaves its cursor after
// showing `bytes` from (row, col): CR, LF (which returns too when
// `lineFeedReturns`), BS and TAB move it, other control bytes and escape
// sequences are not looked into, and each glyph (a UTF-8 character in kUtf8,
// else a byte) takes one column; the last row scrolls.
void CursorAfter(std::string_view bytes, GlyphForm form, bool lineFeedReturns, int rows, int cols,
                 int& row, int& col);

// Finds the first cursor position report (ESC [ row ; col R) in bytes read from
// the terminal and takes it out; false when there is none yet.
bool TakeCursorReport(std::string& input, int& row, int& col);
// True for a TERM that names no terminal abilities: unset, empty or "dumb".
bool IsDumbTerminal(const char* term);

}  // namespace yg
