// Hands one command line to a command interpreter and waits until it has ended.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "command/builtin_copy.h"
#include "system/sys.h"

namespace yg {

// What a command put on standard output, where the program knows it: the
// built-in interpreter's report line, which the program itself writes out. A
// program named by COMSPEC writes what it likes, and the terminal has to be
// asked where it left the cursor.
struct CommandOutput {
  bool known = false;
  std::string bytes;
};

// The console given to the command and taken back afterwards; the terminal
// layer stands behind it.
struct ConsoleHandOver {
  virtual ~ConsoleHandOver() = default;
  virtual void ReleaseScreen() = 0;
  virtual void ReclaimScreen(const CommandOutput& printed) = 0;
  // How the built-in interpreter puts its report on standard output.
  virtual GlyphForm StandardOutputForm() const { return GlyphForm::kBytes; }
};

inline constexpr std::size_t kMaxCommandLength = 124;

struct CommandHost {
  ConsoleHandOver& console;
  // The program's environment: entries NAME=value, ended by a null pointer.
  char* const* environment;
  Sys& sys = RealSys();
  // A run as root with the board user's rights: a program of that user's must
  // not get root's terminal and environment, so the built-in interpreter takes
  // the command whatever COMSPEC names.
  bool comspecLeftAside = false;
};

// The value of the first environment entry that begins with COMSPEC= exactly,
// or null when there is none.
const char* FindComspec(char* const* environment);
// Whether an environment entry is a COMSPEC entry, as FindComspec reads them.
bool IsComspecEntry(const char* entry);

// Runs commandText: with a COMSPEC entry not left aside, that program with the
// two arguments /C and the text and the program's environment; else the built-in
// interpreter within this process, whose report line goes out on standard
// output from here, so that the console knows what it printed. No shell ever
// sees the text. The command's outcome is not looked at. The program ignores
// the interrupt and quit keys while the command runs.
// The built-in copy meets a file-size limit as a failed write only because
// the program ignores SIGXFSZ from its start (IgnoreFailedWriteSignals,
// system/write_signals); a std::bad_alloc in it ends the command without a
// report, and the run goes on.
// Errors: 5 for a text over 124 bytes (nothing run, the console not handed
// over); 7 when there is no memory to start the COMSPEC interpreter and 5 when
// it cannot be started for another reason, raised after the console is back.
void RunCommand(std::string_view commandText, const CommandHost& host,
                const std::source_location& where = std::source_location::current());

}  // namespace yg
