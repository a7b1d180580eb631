#include "board/config_file.h"

namespace yg {

void OpenConfigForReading(FileTable& files, const std::source_location& where) {
  files.OpenTextFile(kConfigFileName, kConfigFileNumber, FileMode::kReading, where);
}

TempText ReadConfigLine(FileTable& files, TextStore& store, const std::source_location& where) {
  return files.ReadLine(store, kConfigFileNumber, where);
}

void CloseConfig(FileTable& files, const std::source_location& where) {
  files.CloseTextFile(kConfigFileNumber, where);
}

// Each step of the writing is a statement of its own, with a place of its own.
void WriteConfig(FileTable& files, std::string_view ansiPath, std::string_view outputFile) {
  files.OpenTextFile(kConfigFileName, kConfigFileNumber, FileMode::kWriting);
  files.WriteLine(kConfigFileNumber, ansiPath);
  files.WriteLine(kConfigFileNumber, outputFile);
  files.CloseTextFile(kConfigFileNumber);
}

}  // namespace yg
