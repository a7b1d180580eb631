// The board's seven greeting screens, named as the install run names them.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "system/sys.h"

namespace yg {

inline constexpr int kGreetings = 7;

// "greet1.ans" .. "greet7.ans", as the schedule names them.
std::string GreetingFile(int n);
// The screen the schedule copies on a day ("greet3.ans"), "" on any other.
std::string ScreenOfDay(const std::tm& day);
// The name the run copies greeting n from: the directory as a plain prefix.
std::string GreetingName(std::string_view greetingDir, int n);
// The directory an operator meant: the configured one, with the '/' it may lack.
std::string DirectoryMeant(std::string_view greetingDir);

// The greeting ("greet3.ans") that file `name` holds: one of those the run
// copies, or of those in the directory meant.
std::optional<std::string> GreetingHeldBy(Sys& sys, std::string_view greetingDir,
                                          std::string_view name);

}  // namespace yg
