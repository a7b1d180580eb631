// What every kit command answers the same way: --help, with each option
// explained, on standard output; --version; and a wrong call, whose usage
// goes to standard error with status 2; and the log option of two of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "system/sys.h"

namespace yg {

struct CommandHelp {
  std::string_view name;   // "yulegram-log"
  std::string_view usage;  // the line after "usage: "
  std::string_view text;   // what it does, its options and its exit status
};

// When the only argument is --help, -h or --version: that answer printed,
// and the status to end with (0).
std::optional<int> AnswerHelpOrVersion(Sys& sys, std::span<const char* const> args,
                                       const CommandHelp& help);

// `--log FILE` or `--log=FILE` at args[*at]: takes it (and its value) and
// moves past it; false when args[*at] is no such option or lacks its value.
bool TakeLogOption(std::span<const char* const> args, std::size_t* at, std::string* log);

}  // namespace yg
