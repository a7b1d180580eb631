#include "app/program.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <span>

#include "app/app_context.h"
#include "app/banner.h"
#include "app/command_tail.h"
#include "app/install_run.h"
#include "app/setup_dialog.h"
#include "app/usage.h"
#include "host/command.h"
#include "host/date.h"
#include "host/text_file.h"
#include "keyboard/key_source.h"
#include "keyboard/keyboard.h"
#include "runtime/messages.h"
#include "runtime/run_end.h"
#include "screen/screen.h"
#include "terminal/terminal.h"
#include "text/text.h"

extern char** environ;

namespace yg {

namespace {

// The pause before the key prompt's wait, so that a key still held from what
// went before is not taken as the answer.
constexpr timespec kPromptPause{0, 150'000'000};

// The console's side of a run: the screen model, the terminal that shows it,
// and where keys come from.
class Console final : public EndConsole, public ConsoleHandOver {
 public:
  explicit Console(Screen& screen) : screen_(screen), terminal_(Terminal::OpenControlling()) {
    screen_.OpenScreen(1, 1, !terminal_.StdoutIsConsole(), terminal_.plainLines());
    interactive_ = terminal_.StdinIsConsole() && terminal_.StdoutIsConsole();
    stdoutIsTerminal_ = isatty(STDOUT_FILENO) != 0;
    BeforeWait flush = [this] { terminal_.Flush(screen_); };
    if (terminal_.StdinIsConsole()) {
      terminalKeys_ = std::make_unique<TerminalKeySource>(
          terminal_.inputFd(), flush, terminal_.rawCp437(), terminal_.lineFeedIsEnter());
    } else {
      stdinBytes_ = std::make_unique<FdByteSource>(STDIN_FILENO, flush);
    }
  }

  void TakeOver() { terminal_.TakeOver(); }

  Keyboard MakeKeyboard(TextStore& texts) {
    if (terminalKeys_) return Keyboard(screen_, texts, *terminalKeys_);
    return Keyboard(screen_, texts, *stdinBytes_);
  }

  // -- EndConsole -------------------------------------------------------------
  void WriteStandardOutput(std::string_view bytes) override {
    screen_.WriteStandardOutput(bytes);
    terminal_.Flush(screen_);
  }
  bool Interactive() const override { return interactive_; }
  void Pause() override {
    terminal_.Flush(screen_);
    SleepWhole(kPromptPause);
  }
  void DiscardWaitingKeys() override {
    if (terminalKeys_) {
      terminalKeys_->Unread(terminal_.TakeUnreadInput());
      terminalKeys_->DiscardWaiting();
    }
  }
  void WaitAnyKey() override {
    if (terminalKeys_) terminalKeys_->WaitAnyKey();
  }
  void RestoreScreen() override { terminal_.Restore(screen_); }

  // -- ConsoleHandOver ------------------------------------------------------------
  void ReleaseScreen() override { terminal_.Release(screen_); }
  void ReclaimScreen() override {
    terminal_.Reclaim(screen_);
    if (terminalKeys_) terminalKeys_->Unread(terminal_.TakeUnreadInput());
  }
  // Any terminal, the console or another: what the copy echoes must not act on it.
  ReportForm StandardOutputForm() const override {
    if (!stdoutIsTerminal_) return ReportForm::kBytes;
    return terminal_.rawCp437() ? ReportForm::kCp437 : ReportForm::kUtf8Glyphs;
  }

 private:
  Screen& screen_;
  Terminal terminal_;
  bool interactive_ = false;
  bool stdoutIsTerminal_ = false;
  std::unique_ptr<TerminalKeySource> terminalKeys_;
  std::unique_ptr<FdByteSource> stdinBytes_;
};

class RealHostServices final : public HostServices {
 public:
  explicit RealHostServices(ConsoleHandOver& console) : console_(console) {}
  void RunCommand(std::string_view commandText, const std::source_location& where) override {
    yg::RunCommand(commandText, CommandHost{console_, environ}, where);
  }
  TempText DateText(TextStore& store, const std::source_location& where) override {
    return yg::DateText(store, where);
  }

 private:
  ConsoleHandOver& console_;
};

void Dispatch(AppContext& ctx, std::span<const char* const> args) {
  Screen& screen = ctx.screen;
  screen.ClearScreen();
  Banner(screen, kInstallTitle);
  Text tail = CommandTail(ctx.texts, args);
  if (TextEquals(tail, "SETUP")) RunSetup(ctx);
  if (TextEquals(tail, "ANSI")) RunInstall(ctx);

  ShowUsage(screen);
  RequestEnd();
}

// A start-up failure: the text alone, between two line ends, straight to
// standard output; nothing has been taken over yet.
int StartupFailure(std::uint16_t code) {
  std::string text = "\r\n";
  text += MessageText(code);
  text += "\r\n";
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
  return 0;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  // A reader of our standard output that goes away must not end the run.
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit fails the write, which is then reported as a full disk.
  signal(SIGXFSZ, SIG_IGN);

  std::unique_ptr<TextStore> texts;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Console> console;
  try {
    texts = std::make_unique<TextStore>();
    screen = std::make_unique<Screen>();
    console = std::make_unique<Console>(*screen);
  } catch (const std::bad_alloc&) {
    return StartupFailure(kStartupOutOfMemory);
  }
  try {
    console->TakeOver();
  } catch (const std::exception&) {
    return StartupFailure(kRunTimeInitError);
  }

  FileTable files;
  RunEnd end;
  end.AddClosingStep([&files] { files.CloseAllFiles(); });
  RealHostServices host(*console);
  Keyboard keyboard = console->MakeKeyboard(*texts);
  AppContext ctx{*texts, *screen, files, host, keyboard};

  try {
    Dispatch(ctx, std::span<const char* const>(argv + 1, argv + argc));
  } catch (const EndRequest& request) {
    if (request.endCode() == kBreakCode) return end.BreakEnd(*console);
    return end.EndProgram(*console);
  } catch (const Failure& failure) {
    return end.FatalError(*console, failure.code(), failure.place());
  } catch (const std::bad_alloc&) {
    return end.FatalError(*console, kOutOfMemory, Place{});
  }
  return end.EndProgram(*console);
}

}  // namespace yg
