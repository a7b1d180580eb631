// The check of a board's configuration: YULCFG.DAT read as the install run
// reads it, and a PROBLEM line for each fault that would fail a day of the
// season or make it copy where the operator did not mean.
#pragma once

#include <string>
#include <vector>

#include "system/sys.h"

namespace yg {

struct BoardConfig {
  bool opened = false;      // YULCFG.DAT could be opened
  bool read = false;        // both lines were read
  std::string greetingDir;  // line 1: the greetings' directory, a plain prefix of their names
  std::string logon;        // line 2: the logon screen
};

struct BoardCheck {
  BoardConfig config;
  // Each fault, as the text after "PROBLEM: " (the board's bytes as they are).
  std::vector<std::string> problems;
};

// The two lines of the current directory's YULCFG.DAT, through the install
// run's own reader; a problem when they cannot be read.
BoardConfig ReadBoardConfig(Sys& sys, const std::string& boardName,
                            std::vector<std::string>* problems);

// Checks the YULCFG.DAT of the current directory, `boardName` as the directory's name in
// the texts and `user` as the name of the user who runs the check.
BoardCheck CheckBoard(Sys& sys, const std::string& boardName, const std::string& user);

// The name of the user whose rights the command has, or the number.
std::string RunnerName(Sys& sys);

}  // namespace yg
