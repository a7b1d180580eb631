/*
 * Wires a run to its terminal, or to plain standard input where the console does not supply the
 * keys. The constructor settles on one of two key sources, and the key methods later branch on
 * which pointer is set. Text goes into the screen model first and is then flushed to the terminal.
 * The host services run commands through that same console and give the date, from the clock or
 * from a given day.
 */
#include "app/console.h"

#include <time.h>
#include <unistd.h>

#include <utility>

#include "clock/date.h"
#include "clock/whole_sleep.h"
#include "text/glyph_form.h"

extern char** environ;

namespace yg {

namespace {

// The pause before the key prompt's wait, so that a key still held from what
// went before is not taken as the answer.
constexpr timespec kPromptPause{0, 150'000'000};

}  // namespace

Console::Console(Screen& screen, Terminal terminal)
    : screen_(screen), terminal_(std::move(terminal)) {
  screen_.OpenScreen(1, 1, !terminal_.stdoutIsConsole(), terminal_.shows(), terminal_.glyphForm());
  interactive_ = terminal_.stdinIsConsole() && terminal_.stdoutIsConsole();
  // Standard output may be another terminal than the console, or one with no
  // console at all: it is in the locale's character set all the same.
  if (isatty(STDOUT_FILENO) != 0) {
    stdoutForm_ = terminal_.present() ? terminal_.glyphForm() : GlyphFormOfLocale();
  }
  // The callback holds this, so the Console must stay at one address while a key source may still
  // call it.
  BeforeWait flush = [this] { terminal_.Flush(screen_); };
  if (terminal_.stdinIsConsole()) {
    terminalKeys_ = std::make_unique<TerminalKeySource>(
        terminal_.inputFd(), flush, terminal_.rawCp437(), terminal_.lineFeedIsEnter());
  } else {
    stdinBytes_ = std::make_unique<FdByteSource>(STDIN_FILENO, flush);
  }
}

Keyboard Console::MakeKeyboard(TextStore& texts) {
  if (terminalKeys_) return Keyboard(screen_, texts, *terminalKeys_);
  // The constructor fills exactly one of the two pointers, so without terminal keys this one is
  // not null.
  return Keyboard(screen_, texts, *stdinBytes_);
}

void Console::WriteStandardOutput(std::string_view bytes) {
  screen_.WriteStandardOutput(bytes);
  terminal_.Flush(screen_);
}

void Console::Pause() {
  terminal_.Flush(screen_);
  SleepWhole(kPromptPause);
}

void Console::DiscardWaitingKeys() {
  if (terminalKeys_) {
    // Input the terminal took in but left unread goes back to the key source first, so that the
    // discard covers it too.
    terminalKeys_->Unread(terminal_.TakeUnreadInput());
    terminalKeys_->DiscardWaiting();
  }
}

void Console::WaitAnyKey() {
  if (terminalKeys_) terminalKeys_->WaitAnyKey();
}

void Console::ReclaimScreen(const CommandOutput& printed) {
  // A null pointer stands for output that is not known, as distinct from a command known to have
  // printed nothing.
  terminal_.Reclaim(screen_, printed.known ? &printed.bytes : nullptr);
  if (terminalKeys_) terminalKeys_->Unread(terminal_.TakeUnreadInput());
}

GlyphForm Console::StandardOutputForm() const {
  return stdoutForm_;
}

RealHostServices::RealHostServices(ConsoleHandOver& console, bool comspecLeftAside,
                                   std::optional<std::string> day, char* const* environment)
    : console_(console),
      comspecLeftAside_(comspecLeftAside),
      day_(std::move(day)),
      environment_(environment) {}

void RealHostServices::RunCommand(std::string_view commandText, const std::source_location& where) {
  // The yg:: is needed: inside the class the plain name finds this member, not the free function.
  yg::RunCommand(commandText,
                 CommandHost{console_, environment_ != nullptr ? environment_ : environ, RealSys(),
                             comspecLeftAside_},
                 where);
}

TempText RealHostServices::DateText(TextStore& store, const std::source_location& where) {
  if (day_) return TempText::Make(store, *day_, where);
  return yg::DateText(store, where);
}

}  // namespace yg
