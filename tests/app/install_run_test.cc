/*
 * Carries out whole install runs in a temporary current folder and checks what they leave behind:
 * commands handed to the host, text on the screen and the failure code. A test writes YULCFG.DAT,
 * sets a date where it needs one and calls Run(), which turns the way the run ended into an int.
 * Screen, files and texts last as long as the fixture, so the cases of one test share them; a
 * fresh FakeHost keeps commands and date calls from adding up.
 */
#include "app/install_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "board/config_file.h"
#include "keyboard/keyboard.h"
#include "runtime/failure.h"
#include "runtime/run_end.h"
#include "support/row_text.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

namespace fs = std::filesystem;

// A date that may turn over midnight after a number of calls, and a record of
// the commands handed over.
class FakeHost : public HostServices {
 public:
  void RunCommand(std::string_view commandText, const std::source_location&) override {
    commands.emplace_back(commandText);
  }
  // The call is counted before the comparison: with midnightAfter 6, calls 1 to 6 give today and
  // call 7 gives tomorrow; with 0 even the first call gives tomorrow.
  TempText DateText(TextStore& store, const std::source_location&) override {
    ++dateCalls;
    return TempText::Make(store,
                          midnightAfter >= 0 && dateCalls > midnightAfter ? tomorrow : today);
  }
  std::string today = "12-22-1992";
  int midnightAfter = -1;  // calls before the date turns to tomorrow; -1: never
  std::string tomorrow;
  std::vector<std::string> commands;
  int dateCalls = 0;
};

// The install run reads no key; its keyboard has nothing to give.
class NoBytes : public ByteSource {
 public:
  std::optional<std::uint8_t> NextByte() override { return std::nullopt; }
};

class InstallRunTest : public ::testing::Test {
 protected:
  InstallRunTest() {
    old_ = fs::current_path();
    fs::current_path(folder_.path());
    screen.OpenScreen(1, 1, false);
  }
  // The old folder is restored here because folder_ is destroyed only after this body has run.
  ~InstallRunTest() override { fs::current_path(old_); }
  void WriteConfig(const std::string& bytes) {
    // The stream is a temporary, so the file is closed before Run() opens it. Binary mode keeps
    // CR, LF and 0x1A as given.
    std::ofstream(folder_ / "YULCFG.DAT", std::ios::binary) << bytes;
  }
  // Runs the install run to its end; returns the failure code, or 0 for a plain end.
  int Run() {
    AppContext ctx{texts, screen, files, host, keyboard};
    try {
      RunInstall(ctx);
    } catch (const EndRequest& end) {
      return end.endCode();
    } catch (const Failure& failure) {
      return failure.code();
    }
    // Reached only if RunInstall returns without throwing; no test expects -1, as even a plain end
    // must arrive as an EndRequest.
    return -1;
  }
  std::string Row(int row) const { return testing::RowText(screen, row); }

  TextStore texts;
  Screen screen;
  FileTable files;
  FakeHost host;
  NoBytes noBytes;
  Keyboard keyboard{screen, texts, noBytes};

 private:
  testing::TempFolder folder_;
  fs::path old_;
};

TEST_F(InstallRunTest, ScheduledDayRunsThatDaysCopy) {
  struct Day {
    std::string date;
    std::string screen;
  };
  // The samples fit seven screens taken in turn from 11-29, one a day: 12-22 is entry 24, and 23 %
  // 7 = 2 makes it the third screen, greet3.ans.
  for (const Day& d : {Day{"11-29-1992", "greet1.ans"}, Day{"12-05-1992", "greet7.ans"},
                       Day{"12-06-1992", "greet1.ans"}, Day{"12-22-1992", "greet3.ans"},
                       Day{"12-25-1992", "greet6.ans"}}) {
    WriteConfig("C:\\Ansi\\\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n");
    host = FakeHost{};
    host.today = d.date;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(host.commands, std::vector<std::string>{"Copy C:\\Ansi\\" + d.screen +
                                                      " C:\\Telegard\\Afiles\\Logon.ans"})
        << d.date;
    // From 11-29 to 12-25 there are 2 + 25 = 27 entries, so the run must go on through the
    // schedule after a match.
    EXPECT_EQ(host.dateCalls, 27) << "the date is taken anew for every entry";
  }
}

TEST_F(InstallRunTest, EachEntryLooksAtTheDateAfresh) {
  struct Case {
    std::string today;
    int midnightAfter;
    std::string tomorrow;
    std::vector<std::string> screens;
  };
  for (const Case& c : {
           // Midnight just before entry 7 (12-05) is looked at: entry 8 (12-06) matches.
           Case{"12-05-1992", 6, "12-06-1992", {"greet1.ans"}},
           // Just after it: entry 7 has matched already, and entry 8 matches too.
           Case{"12-05-1992", 7, "12-06-1992", {"greet7.ans", "greet1.ans"}},
           // The last day ends before the first entry is looked at.
           Case{"12-25-1992", 0, "12-26-1992", {}},
           // The day before the first turns into it.
           Case{"11-28-1992", 0, "11-29-1992", {"greet1.ans"}},
       }) {
    WriteConfig("A/\r\nB\r\n");
    host = FakeHost{};
    host.today = c.today;
    host.midnightAfter = c.midnightAfter;
    host.tomorrow = c.tomorrow;
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> expected;
    for (const std::string& s : c.screens) expected.push_back("Copy A/" + s + " B");
    EXPECT_EQ(host.commands, expected) << c.today << " turning after " << c.midnightAfter;
    // Shown even when no entry matched and nothing was copied.
    EXPECT_EQ(Row(9), "Copy Complete");
  }
}

TEST_F(InstallRunTest, FieldsAreJoinedAsTheyStand) {
  struct Case {
    const char* what;
    std::string config;
    std::string row8;
    std::string command;
  };
  for (const Case& c : {
           Case{"both empty", "\r\n\r\n", "Copying Screen from () to ()", "Copy greet3.ans "},
           Case{"no trailing backslash", "C:\\ANSI\r\nC:\\Telegard\\Afiles\\Logon.ans\r\n",
                "Copying Screen from (C:\\ANSI) to (C:\\Telegard\\Afiles\\Logon.ans)",
                "Copy C:\\ANSIgreet3.ans C:\\Telegard\\Afiles\\Logon.ans"},
           Case{"blanks kept", " a \r\n b \r\n", "Copying Screen from ( a ) to ( b )",
                "Copy  a greet3.ans  b "},
           Case{"third line never looked at", "A/\r\nB\r\nthird\r\n\x1a\xff junk",
                "Copying Screen from (A/) to (B)", "Copy A/greet3.ans B"},
       }) {
    WriteConfig(c.config);
    // The default date, 12-22-1992, makes greet3.ans the screen in each case.
    host = FakeHost{};
    EXPECT_EQ(Run(), 0) << c.what;
    EXPECT_EQ(Row(5), "Reading Configuration File .... Complete") << c.what;
    EXPECT_EQ(Row(8), c.row8) << c.what;
    EXPECT_EQ(host.commands, std::vector<std::string>{c.command}) << c.what;
    EXPECT_FALSE(files.isOpen(kConfigFileNumber)) << c.what;
  }
}

TEST_F(InstallRunTest, ProgressScreenOnADayOutsideTheSchedule) {
  WriteConfig("/srv/ansi/\r\n/srv/bbs/logon.ans\r\n");
  // The day before the first entry, the day after the last, and two scheduled days in other years:
  // the year has to match too.
  for (const char* date : {"11-28-1992", "12-26-1992", "11-29-1993", "12-22-2026"}) {
    host = FakeHost{};
    host.today = date;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(host.commands.empty()) << date;
  }
  EXPECT_EQ(Row(5), "Reading Configuration File .... Complete");
  EXPECT_EQ(Row(6), "Checking Date .... Complete");
  EXPECT_EQ(Row(7), "Selecting Screen ... Complete");
  EXPECT_EQ(Row(8), "Copying Screen from (/srv/ansi/) to (/srv/bbs/logon.ans)");
  EXPECT_EQ(Row(9), "Copy Complete");
  EXPECT_EQ(screen.At(5, 1).attr, 0x0E) << "labels yellow";
  // Columns count from 1: the label with its blank fills 27, so the first dot stands in column 28.
  EXPECT_EQ(screen.At(5, 28).attr, 0x0F) << "dots white";
  EXPECT_EQ(screen.At(8, 30).attr, 0x0E) << "the copy line is yellow throughout";
  EXPECT_EQ(screen.row(), 11);
}

TEST_F(InstallRunTest, FailuresLeaveTheProgressLineCutShort) {
  struct Case {
    const char* name;
    std::optional<std::string> config;  // none: no file at all
    int code;
    std::string row5;
  };
  // The dots tell how far the run got: one before the file is opened, a second before the first
  // line is read, a third before the second line. A lone line without CR still counts as read,
  // hence three dots.
  for (const Case& c :
       {Case{"no file", std::nullopt, kFileNotFound, "Reading Configuration File ."},
        Case{"empty file", "", kInputPastEndOfFile, "Reading Configuration File .."},
        Case{"Ctrl-Z first", "\x1A", kInputPastEndOfFile, "Reading Configuration File .."},
        Case{"one line", "C:\\Ansi\\\r\n", kInputPastEndOfFile, "Reading Configuration File ..."},
        Case{"one line without CR", "C:\\Ansi\\", kInputPastEndOfFile,
             "Reading Configuration File ..."}}) {
    fs::remove("YULCFG.DAT");
    if (c.config) WriteConfig(*c.config);
    host = FakeHost{};
    EXPECT_EQ(Run(), c.code) << c.name;
    EXPECT_EQ(Row(5), c.row5) << c.name;
    EXPECT_EQ(Row(6), "") << c.name << ": the run stops at the failing step";
    EXPECT_EQ(host.dateCalls, 0) << c.name;
    // A failed read can leave the configuration's file number open, and the next case opens the
    // same number in this table.
    files.CloseAllFiles();
  }
}

TEST_F(InstallRunTest, LongFieldsPushTheCopyLineOverMoreRows) {
  // With its slash the folder takes 71 columns, too many to follow the 21 of "Copying Screen from
  // (" on an 80-column row. On the next row 71 + 6 for ") to (" + 3 for "out" fill exactly 80.
  std::string folder(70, 'a');
  WriteConfig(folder + "/\r\nout\r\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Row(8), "Copying Screen from (");
  // Each piece is fitted on its own: ") to (" and "out" still fit behind the
  // folder, the closing ") " does not.
  EXPECT_EQ(Row(9), folder + "/) to (out");
  EXPECT_EQ(Row(10), ")");
  EXPECT_EQ(Row(11), "Copy Complete");
}

}  // namespace
}  // namespace yg
