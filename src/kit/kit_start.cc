#include "kit/kit_start.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>

#include "files/journal_recovery.h"
#include "system/write_signals.h"
#include "text/glyph_form.h"

namespace yg {

void StartKitCommand(Sys& sys) {
  // A standard handle that came closed is /dev/null, so that no file the
  // command opens takes its number and gets the run's text.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int null = sys.Open(AT_FDCWD, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    if (null >= 0 && null != fd) {
      (void)sys.Dup2(null, fd);
      sys.Close(null);
    }
  }
  IgnoreFailedWriteSignals(sys);
  RecoverAsBoardUser(sys, STDOUT_FILENO);
}

void Print(Sys& sys, std::string_view text) {
  // A reader gone has nobody to tell.
  (void)WriteWhole(sys, STDOUT_FILENO, ReencodeGlyphs(text, GlyphFormOfLocale()));
}

int Usage(Sys& sys, std::string_view usage) {
  std::string line = "usage: ";
  line += usage;
  line += '\n';
  (void)WriteWhole(sys, STDERR_FILENO, ReencodeGlyphs(line, GlyphFormOfLocale()));
  return 2;
}

std::string CurrentFolder() {
  char name[PATH_MAX];
  if (::getcwd(name, sizeof name) == nullptr) return ".";
  return name;
}

std::string RunnerName(Sys& sys) {
  const uid_t uid = sys.EffectiveUser();
  const passwd* account = ::getpwuid(uid);
  return account != nullptr ? account->pw_name : std::to_string(uid);
}

bool TakeLogOption(std::span<const char* const> args, std::size_t* at, std::string* log) {
  const std::string_view arg = args[*at];
  if (arg.starts_with("--log=") && arg.size() > 6) {
    *log = arg.substr(6);
    ++*at;
    return true;
  }
  if (arg != "--log" || *at + 1 >= args.size() || *args[*at + 1] == '\0') return false;
  *log = args[*at + 1];
  *at += 2;
  return true;
}

}  // namespace yg
