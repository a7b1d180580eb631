// The real services a run is wired with: the Console (the screen model, the
// terminal that shows it and where keys come from, as the end of a run and a
// command need them) and the host services of the install run.
#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "command/command.h"
#include "keyboard/key_source.h"
#include "keyboard/keyboard.h"
#include "runtime/run_end.h"
#include "screen/screen.h"
#include "terminal/terminal.h"
#include "text/text.h"

namespace yg {

// The console's side of a run: the screen model, the terminal that shows it,
// and where keys come from.
class Console final : public EndConsole, public ConsoleHandOver {
 public:
  // The controlling terminal, or the one given (Terminal() for none).
  explicit Console(Screen& screen) : Console(screen, Terminal::OpenControlling()) {}
  Console(Screen& screen, Terminal terminal);

  void TakeOver() { terminal_.TakeOver(); }

  Keyboard MakeKeyboard(TextStore& texts);

  // -- EndConsole -------------------------------------------------------------
  void WriteStandardOutput(std::string_view bytes) override;
  bool Interactive() const override { return interactive_; }
  void Pause() override;
  void DiscardWaitingKeys() override;
  void WaitAnyKey() override;
  void RestoreScreen() override { terminal_.Restore(screen_); }

  // -- ConsoleHandOver ------------------------------------------------------------
  void ReleaseScreen() override { terminal_.Release(screen_); }
  void ReclaimScreen(const CommandOutput& printed) override;
  // Any terminal, the console or another: what the copy echoes must not act on it.
  GlyphForm StandardOutputForm() const override;

 private:
  Screen& screen_;
  Terminal terminal_;
  bool interactive_ = false;
  GlyphForm stdoutForm_ = GlyphForm::kBytes;
  std::unique_ptr<TerminalKeySource> terminalKeys_;
  std::unique_ptr<FdByteSource> stdinBytes_;
};

// The date is the clock's unless a day is given; the commands get the
// program's environment unless another is given.
class RealHostServices final : public HostServices {
 public:
  // comspecLeftAside: commands go to the built-in interpreter whatever
  // COMSPEC names (CommandHost says when).
  RealHostServices(ConsoleHandOver& console, bool comspecLeftAside,
                   std::optional<std::string> day = {}, char* const* environment = nullptr);
  void RunCommand(std::string_view commandText, const std::source_location& where) override;
  TempText DateText(TextStore& store, const std::source_location& where) override;

 private:
  ConsoleHandOver& console_;
  bool comspecLeftAside_;
  std::optional<std::string> day_;
  char* const* environment_;
};

}  // namespace yg
