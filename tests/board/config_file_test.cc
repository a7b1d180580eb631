/*
 * Checks how the two-line configuration file is written and read back, down to its exact bytes,
 * and what state a failure leaves. Reading takes a fixed order: open, one ReadConfigLine for the
 * ANSI path, one for the output file, close. These steps share one file number in the file table,
 * so the tests also watch whether it is open afterwards.
 */
#include "board/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/failure_check.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::ErrorOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The configuration lives in the current folder: each test gets one of its own.
class ConfigFileTest : public ::testing::Test {
 protected:
  ConfigFileTest() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder.path());
  }
  // Leaves the temporary folder before the member that owns it is destroyed.
  ~ConfigFileTest() override { std::filesystem::current_path(old_); }

  // The two fields as the install run reads them.
  std::pair<std::string, std::string> ReadBack() {
    OpenConfigForReading(files);
    Text ansiPath = ReadConfigLine(files, texts);
    // Only the order of the calls tells the fields apart; the file holds no names for them.
    Text outputFile = ReadConfigLine(files, texts);
    CloseConfig(files);
    // Copied into strings because both Text objects end with this call.
    return {std::string(ansiPath.bytes()), std::string(outputFile.bytes())};
  }

  TempFolder folder;
  TextStore texts;
  FileTable files;

 private:
  std::filesystem::path old_;
};

TEST_F(ConfigFileTest, TwoLinesAndNothingElseReplaceAnOlderFile) {
  struct Case {
    std::string ansiPath;
    std::string outputFile;
    std::string bytes;
  } cases[] = {
      {"C:\\Ansi\\", "C:\\Telegard\\Afiles\\Logon.ans",
       "C:\\Ansi\\\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n"},
      {"", "", "\r\n\r\n"},
      {"C:\\ANSI", " \"quoted\", kept ", "C:\\ANSI\r\n \"quoted\", kept \r\n"},
  };
  for (const Case& c : cases) {
    // The older file is longer than any new content, so bytes left over from it would show in the
    // comparison below.
    WriteBytes(folder / "YULCFG.DAT", std::string(1000, 'o') + "\r\nthird\r\n");
    WriteConfig(files, c.ansiPath, c.outputFile);
    EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), c.bytes);
    EXPECT_FALSE(files.isOpen(kConfigFileNumber));
    EXPECT_EQ(ReadBack(), std::make_pair(c.ansiPath, c.outputFile));
  }
  // The listing puts a blank after each name; one name means that writing left no helper file
  // beside the configuration.
  EXPECT_EQ(folder.Listing(), "YULCFG.DAT ");
  EXPECT_EQ(texts.intermediates(), 0);
}

TEST_F(ConfigFileTest, AHandWrittenThirdLineIsNeverLookedAt) {
  WriteBytes(folder / "YULCFG.DAT", "/srv/ansi/\r\n/srv/bbs/logon.ans\r\nthird\r\n\x1a\xff");
  EXPECT_EQ(ReadBack(),
            std::make_pair(std::string("/srv/ansi/"), std::string("/srv/bbs/logon.ans")));
  EXPECT_FALSE(files.isOpen(kConfigFileNumber));
}

TEST_F(ConfigFileTest, FailuresOfReading) {
  EXPECT_EQ(ErrorOf([&] { OpenConfigForReading(files); }), kFileNotFound);
  EXPECT_FALSE(files.isOpen(kConfigFileNumber));

  // The name has no folder of its own: another current folder does not find it.
  ::mkdir((folder / "sub").c_str(), 0755);
  WriteBytes(folder / "sub/YULCFG.DAT", "a\r\nb\r\n");
  EXPECT_EQ(ErrorOf([&] { OpenConfigForReading(files); }), kFileNotFound);

  WriteBytes(folder / "YULCFG.DAT", "C:\\Ansi\\\r\n");
  OpenConfigForReading(files);
  Text ansiPath = ReadConfigLine(files, texts);
  // The first line was read, so it is the missing second one that fails. Unlike a failed open, a
  // failed read keeps the number open until someone closes it.
  EXPECT_EQ(ErrorOf([&] { ReadConfigLine(files, texts); }), kInputPastEndOfFile);
  EXPECT_TRUE(files.isOpen(kConfigFileNumber)) << "closed at the program's end";
  files.CloseAllFiles();
}

TEST_F(ConfigFileTest, AReadOnlyFileIsRefusedAndKept) {
  WriteBytes(folder / "YULCFG.DAT", "old\r\nconfig\r\n");
  ::chmod((folder / "YULCFG.DAT").c_str(), 0444);
  EXPECT_EQ(ErrorOf([&] { WriteConfig(files, "C:\\Ansi\\", "Logon.ans"); }), kPathFileAccessError);
  // A refused write must give the number back, or a later open would find it taken.
  EXPECT_FALSE(files.isOpen(kConfigFileNumber));
  EXPECT_EQ(ReadBytes(folder / "YULCFG.DAT"), "old\r\nconfig\r\n");
}

TEST_F(ConfigFileTest, EachReadingStepFailsAtItsCallersPlace) {
  // Taken on a line of its own, so a match proves that the failure carries the place passed in and
  // not the line of the call.
  const auto here = std::source_location::current();
  EXPECT_EQ(testing::PlaceOfFailure([&] { OpenConfigForReading(files, here); }), PlaceOf(here));
  EXPECT_EQ(ErrorOf([&] { OpenConfigForReading(files, here); }), kFileNotFound);
  WriteBytes(folder / "YULCFG.DAT", "");
  OpenConfigForReading(files);
  const auto there = std::source_location::current();
  EXPECT_EQ(testing::PlaceOfFailure([&] { ReadConfigLine(files, texts, there); }), PlaceOf(there));
  // Reading again at the end of the file fails the same way, so place and code can be checked by
  // separate calls.
  EXPECT_EQ(ErrorOf([&] { ReadConfigLine(files, texts, there); }), kInputPastEndOfFile);
  CloseConfig(files);
}

}  // namespace
}  // namespace yg
