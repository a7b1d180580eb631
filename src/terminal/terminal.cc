#include "terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

#include "screen/escape_sequences.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminfo.h"
#include "text/glyph_form.h"

namespace yg {

namespace {

constexpr std::chrono::milliseconds kCursorAnswer{1000};

// The fd is a terminal that is our session's controlling one. (An fd opened from
// /dev/tty carries that name's own device number, so st_rdev cannot tell.)
bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

}  // namespace

bool IsDumbTerminal(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

void CursorAfter(std::string_view bytes, GlyphForm form, bool lineFeedReturns, int rows, int cols,
                 int& row, int& col) {
  bool wrapPending = false;  // the last column written, the next glyph goes below
  const auto lineFeed = [&] {
    if (row < rows) ++row;
  };
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r') {
      col = 1;
      wrapPending = false;
    } else if (byte == '\n') {
      lineFeed();
      if (lineFeedReturns) col = 1;
      wrapPending = false;
    } else if (byte == '\b') {
      if (col > 1) --col;
      wrapPending = false;
    } else if (byte == '\t') {
      col = std::min(cols, (col - 1) / 8 * 8 + 9);
      wrapPending = false;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Not a glyph.
    } else if (form == GlyphForm::kUtf8 && (byte & 0xC0) == 0x80) {
      // The rest of a UTF-8 character.
    } else {
      if (wrapPending) {
        lineFeed();
        col = 1;
        wrapPending = false;
      }
      if (col < cols) {
        ++col;
      } else {
        wrapPending = true;
      }
    }
  }
}

bool TakeCursorReport(std::string& input, int& row, int& col) {
  // CPR: CSI row ; column R.
  for (std::size_t start = input.find(esc::kCsi); start != std::string::npos;
       start = input.find(esc::kCsi, start + 1)) {
    std::size_t i = start + 1;  // at the '['
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      std::size_t digitsAt = ++i;
      while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - digitsAt < 6) {
        numbers[k] = numbers[k] * 10 + (input[i] - '0');
        ++i;
      }
      ok = i > digitsAt && i < input.size() && input[i] == (k == 0 ? ';' : 'R');
    }
    if (!ok) continue;
    row = numbers[0];
    col = numbers[1];
    input.erase(start, i + 1 - start);
    return true;
  }
  return false;
}

Terminal Terminal::OpenControlling(Sys& sys) {
  Terminal t;
  t.sys_ = &sys;
  int fd = sys.Open(AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return t;
  // A job in the background may not change the terminal's modes (that stops it
  // with SIGTTOU) and must not draw over the foreground's screen: it runs as
  // without a terminal, as under cron.
  if (tcgetpgrp(fd) != getpgrp()) {
    sys.Close(fd);
    return t;
  }
  t.fd_ = fd;
  t.stdoutIsConsole_ = IsControllingTerminal(1);
  t.stdinIsConsole_ = IsControllingTerminal(0);
  t.glyphForm_ = GlyphFormOfLocale();
  int rows = 0;
  int cols = 0;
  t.ReadSize(rows, cols);
  // A terminal without abilities, or one too small for the 24 rows of text
  // (on 80 by 24 only the function-key row is lost), is sent plain lines, and
  // nothing is painted: its abilities need not be looked up.
  t.lineFeedIsEnter_ = IsDumbTerminal(getenv("TERM"));
  if (t.lineFeedIsEnter_ || rows < 24 || cols < 80) {
    t.shows_ = TerminalShows::kLines;
    t.painter_ = TerminalPainter(rows, cols, t.glyphForm_);
  } else {
    LineDrawing lines;
    const TerminalAbilities abilities = AbilitiesOfTerminal(getenv("TERM"), &lines);
    t.painter_ = TerminalPainter(rows, cols, t.glyphForm_, abilities, std::move(lines));
  }
  return t;
}

void Terminal::ReadSize(int& rows, int& cols) const {
  winsize size{};
  rows = 24;
  cols = 80;
  if (sys_->WindowSize(fd_, &size) != 0) return;
  // One of the two left at 0 (stty cols 0) takes its default; the other is
  // still the tty's.
  if (size.ws_row > 0) rows = size.ws_row;
  if (size.ws_col > 0) cols = size.ws_col;
}

Terminal::~Terminal() {
  if (takenOver_ && !ended_) {
    // Ended without Restore (an exception past main's handler): at least the
    // modes go back.
    WriteAll(fd_, painter_.GiveBackBytes());
    SetModes(saved_);
    RemoveSignalRestore();
  }
  if (fd_ >= 0) sys_->Close(fd_);
}

Terminal::Terminal(Terminal&& other) noexcept {
  *this = std::move(other);
}

Terminal& Terminal::operator=(Terminal&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) sys_->Close(fd_);
  sys_ = other.sys_;
  fd_ = std::exchange(other.fd_, -1);
  stdoutIsConsole_ = other.stdoutIsConsole_;
  stdinIsConsole_ = other.stdinIsConsole_;
  glyphForm_ = other.glyphForm_;
  shows_ = other.shows_;
  lineFeedIsEnter_ = other.lineFeedIsEnter_;
  painter_ = std::move(other.painter_);
  takenOver_ = std::exchange(other.takenOver_, false);
  released_ = other.released_;
  ended_ = other.ended_;
  saved_ = other.saved_;
  program_ = other.program_;
  unread_ = std::move(other.unread_);
  return *this;
}

void Terminal::WriteAll(int fd, const std::string& bytes) const {
  // A hung-up terminal or a full disk takes the rest: nothing to be done.
  WriteWhole(*sys_, fd, bytes);
}

bool Terminal::SetModes(const termios& modes) const {
  while (sys_->TcSetAttr(fd_, TCSADRAIN, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void Terminal::TakeOver() {
  if (!present() || takenOver_) return;
  if (sys_->TcGetAttr(fd_, &saved_) != 0) return;
  program_ = saved_;
  program_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  program_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  program_.c_cc[VMIN] = 1;
  program_.c_cc[VTIME] = 0;
  // Not ours (a terminal that has hung up): nothing to show on it, nothing to
  // give back.
  if (!SetModes(program_)) return;
  painter_.SetLineFeedReturns((program_.c_oflag & OPOST) != 0 && (program_.c_oflag & ONLCR) != 0);
  InstallSignalRestore(fd_, saved_);
  takenOver_ = true;
  // Cursor keys in normal mode, so that the SS3 forms PuTTY sends for Ctrl with
  // an arrow can be told from the arrows. PuTTY and the Linux console cannot be
  // asked which mode they were in (DECRQM), so normal mode, the one shells run
  // their commands in, is what the terminal keeps.
  if (!plain()) WriteAll(fd_, std::string(esc::kCursorKeysNormal));
}

void Terminal::Flush(Screen& screen) {
  Flush(screen, false);
}

void Terminal::Flush(Screen& screen, bool givingBack) {
  std::string redirected = screen.TakeRedirectedBytes();
  if (!redirected.empty()) WriteAll(1, redirected);
  std::string lines = screen.TakePlainBytes();
  if (!lines.empty() && present()) WriteAll(fd_, lines);
  Screen::Pending pending = screen.TakePending();
  if (!takenOver_ || released_ || ended_ || plain()) return;
  if (TakeWindowResized()) {
    int rows = 0;
    int cols = 0;
    ReadSize(rows, cols);
    if (rows != painter_.terminalRows() || cols != painter_.terminalCols()) {
      painter_.Resize(rows, cols);
    }
  }
  std::string out;
  if (givingBack) {
    painter_.Finish(screen, pending, out);
  } else {
    painter_.Paint(screen, pending, out);
  }
  WriteAll(fd_, out);
  if (!givingBack) SetSignalRestoreBytes(painter_.GiveBackBytes());
}

void Terminal::Release(Screen& screen) {
  screen.ReleaseScreen();
  const bool givingBack = takenOver_ && !released_ && !ended_;
  Flush(screen, givingBack);
  if (!givingBack) return;
  SetModes(saved_);
  SetSignalRestoreBytes({});
  released_ = true;
}

bool Terminal::QueryCursor(int& row, int& col) {
  WriteAll(fd_, std::string(esc::kAskCursorPosition));
  std::string input;
  const auto deadline = std::chrono::steady_clock::now() + kCursorAnswer;
  bool found = false;
  while (!found) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    int ready = sys_->Poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) break;
    char buffer[256];
    ssize_t n = sys_->Read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
    found = TakeCursorReport(input, row, col);
  }
  unread_ += input;
  return found;
}

void Terminal::Reclaim(Screen& screen, const std::string* printed) {
  int row = screen.row();
  int col = screen.col();
  bool answered = false;
  if (takenOver_ && released_ && !ended_) {
    SetModes(program_);
    released_ = false;
    if (!plain()) {
      // The command may have left the cursor keys in application mode.
      WriteAll(fd_, std::string(esc::kCursorKeysNormal));
      if (printed != nullptr) {
        // Where Release left the cursor, then what went to the terminal.
        row = std::min(screen.row(), painter_.terminalRows());
        col = std::min(screen.shownCol(), painter_.terminalCols());
        if (stdoutIsConsole_) {
          const bool returns = (saved_.c_oflag & OPOST) != 0 && (saved_.c_oflag & ONLCR) != 0;
          CursorAfter(*printed, glyphForm_, returns, painter_.terminalRows(),
                      painter_.terminalCols(), row, col);
        }
        answered = true;
      } else {
        answered = QueryCursor(row, col);
      }
    }
  }
  screen.ReclaimScreen(row, col);
  if (takenOver_ && !ended_) painter_.AfterCommand(answered ? row : 0, col);
}

void Terminal::Restore(Screen& screen) {
  if (ended_) return;
  screen.RestoreScreen();
  GiveBack(screen);
}

void Terminal::GiveBack(Screen& screen) {
  if (ended_) return;
  Flush(screen, takenOver_ && !released_);
  ended_ = true;
  if (!takenOver_) return;
  SetModes(saved_);
  RemoveSignalRestore();
}

std::string Terminal::TakeUnreadInput() {
  std::string out;
  out.swap(unread_);
  return out;
}

}  // namespace yg
