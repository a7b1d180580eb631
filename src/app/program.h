// The program's main routine: services up, banner, dispatch, and the one place
// where every end of a run arrives.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "files/run_rights.h"
#include "system/sys.h"

namespace yg {

// What a run is wired with besides its arguments. The program takes the
// defaults; the kit runs the install run without a terminal on a day it names.
struct RunSetting {
  // Without it the run has no terminal, as under cron, whatever its file descriptors are.
  bool withTerminal = true;
  // The date text the run takes for today ("12-22-1992"); the clock's when none.
  std::optional<std::string> day;
  // The environment its commands get; the program's own when null.
  char* const* environment = nullptr;
  // The rights the caller took already for the directory the run is in
  // (TakeBoardUsersRights), which the run then takes as its own; without
  // them the run takes the rights itself.
  std::optional<RunRights> rights;
};

struct RunOutcome {
  int status = 0;
  // The first failure report line the run wrote, a start-up refusal included.
  std::optional<std::string> report;
};

int RunProgram(int argc, char** argv);
RunOutcome RunProgram(std::span<const char* const> args, const RunSetting& setting);

}  // namespace yg
