/*
 * Answers a lone help or version argument and takes the log option out of an argument list;
 * whatever it does not recognise goes back to the caller as nullopt or false.
 */
#include "kit/command_line.h"

#include <string>

#include "kit/kit_output.h"

#ifndef YULEGRAM_VERSION
#define YULEGRAM_VERSION "unknown"
#endif

namespace yg {

std::optional<int> AnswerHelpOrVersion(Sys& sys, std::span<const char* const> args,
                                       const CommandHelp& help) {
  // --help beside another argument gets no answer here.
  if (args.size() != 1) return std::nullopt;
  const std::string_view arg = args[0];
  if (arg == "--version") {
    Print(sys, std::string(help.name) + " (yulegram) " + YULEGRAM_VERSION + "\n");
    return 0;
  }
  if (arg != "--help" && arg != "-h") return std::nullopt;
  Print(sys, "usage: " + std::string(help.usage) + "\n\n" + std::string(help.text));
  return 0;
}

bool TakeLogOption(std::span<const char* const> args, std::size_t* at, std::string* log) {
  const std::string_view arg = args[*at];
  // A bare "--log=" has exactly 6 characters, fails both tests and returns false with *at and *log
  // untouched.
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
