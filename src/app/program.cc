#include "app/program.h"

#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <span>
#include <string>

#include "app/app_context.h"
#include "app/banner.h"
#include "app/command_tail.h"
#include "app/console.h"
#include "app/install_run.h"
#include "app/setup_dialog.h"
#include "app/usage.h"
#include "command/command.h"
#include "files/file_table.h"
#include "files/journal_recovery.h"
#include "files/run_rights.h"
#include "keyboard/keyboard.h"
#include "runtime/messages.h"
#include "runtime/run_end.h"
#include "screen/screen.h"
#include "system/sys.h"
#include "system/write_signals.h"
#include "text/text.h"

extern char** environ;

namespace yg {

namespace {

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
RunOutcome StartupFailure(std::string_view message) {
  std::string text = "\r\n";
  text += message;
  text += "\r\n";
  (void)RealSys().Write(STDOUT_FILENO, text.data(), text.size());
  return RunOutcome{0, std::string(message)};
}

RunOutcome StartupFailure(std::uint16_t code) {
  return StartupFailure(MessageText(code));
}

// Said on standard error before the terminal is taken over, so that the
// operator who set COMSPEC learns why it did not run.
void SayComspecLeftAside() {
  const uid_t user = RealSys().EffectiveUser();
  const passwd* account = getpwuid(user);
  const std::string name = account != nullptr ? account->pw_name : "user " + std::to_string(user);
  const std::string line = "yulegram: COMSPEC is left aside: this run as root has the rights of " +
                           name + ", and no program of " + name +
                           "'s may have root's terminal or environment; the built-in copy copies\n";
  WriteWhole(RealSys(), STDERR_FILENO, line);
}

// The one catch point: every end of a run arrives here.
int DispatchToItsEnd(AppContext& ctx, std::span<const char* const> args, RunEnd& end,
                     Console& console) {
  try {
    Dispatch(ctx, args);
  } catch (const EndRequest& request) {
    if (request.endCode() == kBreakCode) return end.BreakEnd(console);
    return end.EndProgram(console);
  } catch (const Failure& failure) {
    return end.FatalError(console, failure.code(), failure.place());
  } catch (const std::bad_alloc&) {
    return end.FatalError(console, kOutOfMemory, Place{});
  }
  return end.EndProgram(console);
}

}  // namespace

int RunProgram(int argc, char** argv) {
  return RunProgram(std::span<const char* const>(argv + 1, argv + argc), RunSetting{}).status;
}

RunOutcome RunProgram(std::span<const char* const> args, const RunSetting& setting) {
  IgnoreFailedWriteSignals(RealSys());

  std::unique_ptr<TextStore> texts;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<Console> console;
  try {
    texts = std::make_unique<TextStore>();
    screen = std::make_unique<Screen>();
    console = std::make_unique<Console>(
        *screen, setting.withTerminal ? Terminal::OpenControlling() : Terminal());
  } catch (const std::bad_alloc&) {
    return StartupFailure(kStartupOutOfMemory);
  }
  // Once the terminal is open, before any file is touched, and once: a kit
  // that runs the program took them already for this directory. Root that has
  // become the board's user: that user's programs could trace a command,
  // read its environment and type into root's terminal.
  const RunRights rights = setting.rights ? *setting.rights : TakeBoardUsersRights(RealSys());
  if (rights.Refused()) return StartupFailure(rights.refusal);
  char* const* environment = setting.environment != nullptr ? setting.environment : environ;
  if (rights.ComspecLeftAside() && FindComspec(environment) != nullptr) SayComspecLeftAside();
  // What a run killed while it wrote a file in place left is put right with
  // the rights of the file work, before any of it.
  RecoverKilledWrites(RealSys(), STDERR_FILENO);
  try {
    console->TakeOver();
  } catch (const std::exception&) {
    return StartupFailure(kRunTimeInitError);
  }

  FileTable files;
  RunEnd end;
  end.AddClosingStep([&files] { files.CloseAllFiles(); });
  RealHostServices host(*console, rights.ComspecLeftAside(), setting.day, setting.environment);
  Keyboard keyboard = console->MakeKeyboard(*texts);
  AppContext ctx{*texts, *screen, files, host, keyboard};

  RunOutcome outcome;
  outcome.status = DispatchToItsEnd(ctx, args, end, *console);
  outcome.report = end.firstReport();
  return outcome;
}

}  // namespace yg
