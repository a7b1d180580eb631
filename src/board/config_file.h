// YULCFG.DAT: the two lines that pass from the setup dialog to the install run.
#pragma once

#include <source_location>
#include <string_view>

#include "files/file_table.h"
#include "text/text.h"

namespace yg {

inline constexpr std::string_view kConfigFileName = "YULCFG.DAT";
inline constexpr int kConfigFileNumber = 1;

struct ScreenConfig {
  Text ansiPath;    // the directory of the greeting screens, a plain prefix of their names
  Text outputFile;  // the logon screen that the install run overwrites
};

// Reading goes step by step, since the install run shows a dot after each.
// Each step reports a failure at the place of its caller.
void OpenConfigForReading(FileTable& files,
                          const std::source_location& where = std::source_location::current());
TempText ReadConfigLine(FileTable& files, TextStore& store,
                        const std::source_location& where = std::source_location::current());
void CloseConfig(FileTable& files,
                 const std::source_location& where = std::source_location::current());

// Replaces the file whole with the two lines; the old file stays as it was if
// anything fails on the way.
void WriteConfig(FileTable& files, std::string_view ansiPath, std::string_view outputFile);

}  // namespace yg
