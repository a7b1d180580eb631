#include "command/builtin_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command/command.h"
#include "support/behind_pipe.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/outside_tools.h"
#include "support/temp_folder.h"
#include "system/write_signals.h"

namespace yg {
namespace {

using testing::Call;
using testing::FaultSys;
using testing::Opening;
using testing::PermissionBits;
using testing::ReadBytes;
using testing::RunTool;
using testing::TempFolder;
using testing::WriteBytes;

struct QuietConsole : ConsoleHandOver {
  void ReleaseScreen() override {}
  void ReclaimScreen(const CommandOutput&) override {}
};

// Runs a command with no COMSPEC in the environment, so that the built-in
// interpreter takes it; returns what went to fd 1, a pipe: a report line fits
// in it, and no file-size limit reaches it.
std::string RunBuiltIn(const std::string& commandText, Sys& sys = RealSys()) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);
  char* const noEnvironment[] = {nullptr};
  QuietConsole console;
  RunCommand(commandText, CommandHost{console, noEnvironment, sys});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string printed;
  char block[512];
  for (ssize_t n; (n = ::read(fds[0], block, sizeof block)) > 0;) printed.append(block, n);
  ::close(fds[0]);
  return printed;
}

std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 300; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>((b * 7 + round) & 0xFF);
  }
  return bytes + std::string("\0\r\n\x1a\r\x1a", 6);
}

TEST(BuiltInCopy, CopiesTheBytesExactly) {
  TempFolder folder;
  const std::string source = folder / "greet1.ans";
  WriteBytes(source, AllByteValues());
  WriteBytes(folder / "Logon.ans", "old logon screen");
  EXPECT_EQ(RunBuiltIn("Copy " + source + " " + (folder / "Logon.ans")), "1 file copied\r\n");
  EXPECT_EQ(ReadBytes(folder / "Logon.ans"), AllByteValues());
  EXPECT_EQ(folder.Listing(), "Logon.ans greet1.ans ");

  WriteBytes(folder / "empty", "");
  EXPECT_EQ(RunBuiltIn("Copy " + (folder / "empty") + " " + (folder / "Logon.ans")),
            "1 file copied\r\n");
  EXPECT_EQ(ReadBytes(folder / "Logon.ans"), "");
}

TEST(BuiltInCopy, CommandWordInAnyCaseAndBlanks) {
  TempFolder folder;
  WriteBytes(folder / "src", "screen");
  for (const std::string word : {"copy", "COPY", "cOpY", "Copy"}) {
    std::filesystem::remove(folder / "dst");
    EXPECT_EQ(RunBuiltIn("  " + word + " \t" + (folder / "src") + "   " + (folder / "dst") + " "),
              "1 file copied\r\n");
    EXPECT_EQ(ReadBytes(folder / "dst"), "screen");
  }
}

TEST(BuiltInCopy, KeepsTheDestinationsBitsAndFollowsItsLink) {
  TempFolder folder;
  WriteBytes(folder / "src", "new screen");
  WriteBytes(folder / "logon.ans", "old");
  ::chmod((folder / "logon.ans").c_str(), 0604);
  ::symlink("logon.ans", (folder / "link.ans").c_str());
  EXPECT_EQ(RunBuiltIn("Copy " + (folder / "src") + " " + (folder / "link.ans")),
            "1 file copied\r\n");
  struct stat st {};
  ASSERT_EQ(::lstat((folder / "link.ans").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), "new screen");
  EXPECT_EQ(PermissionBits(folder / "logon.ans"), 0604u);
  EXPECT_EQ(folder.Listing(), "link.ans logon.ans src ");
}

TEST(BuiltInCopy, FolderDestinationTakesTheSourceName) {
  TempFolder folder;
  ::mkdir((folder / "ansi").c_str(), 0755);
  ::mkdir((folder / "afiles").c_str(), 0755);
  WriteBytes(folder / "ansi/greet4.ans", "fourth");
  EXPECT_EQ(RunBuiltIn("Copy " + (folder / "ansi/greet4.ans") + " " + (folder / "afiles")),
            "1 file copied\r\n");
  EXPECT_EQ(ReadBytes(folder / "afiles/greet4.ans"), "fourth");
  EXPECT_EQ(RunBuiltIn("Copy " + (folder / "ansi/greet4.ans") + " " + (folder / "afiles/")),
            "1 file copied\r\n");
  EXPECT_EQ(TempFolder::ListingOf(folder / "afiles"), "greet4.ans ");
}

TEST(BuiltInCopy, ReportsWhyItCouldNotAndLeavesTheDestination) {
  TempFolder folder;
  WriteBytes(folder / "src", "screen");
  WriteBytes(folder / "logon.ans", "old");
  WriteBytes(folder / "locked.ans", "old");
  ::chmod((folder / "locked.ans").c_str(), 0444);
  ::mkdir((folder / "dir").c_str(), 0755);
  ::mkfifo((folder / "fifo").c_str(), 0644);
  struct Case {
    std::string command;
    std::string report;
  } cases[] = {
      {"Copy " + (folder / "greet9.ans") + " " + (folder / "logon.ans"),
       "Cannot copy " + (folder / "greet9.ans") + ": No such file or directory\r\n"},
      {"Copy " + (folder / "dir") + " " + (folder / "logon.ans"),
       "Cannot copy " + (folder / "dir") + ": Is a directory\r\n"},
      {"Copy " + (folder / "src") + " " + (folder / "locked.ans"),
       "Cannot copy to " + (folder / "locked.ans") + ": Permission denied\r\n"},
      {"Copy " + (folder / "src") + " " + (folder / "nowhere/logon.ans"),
       "Cannot copy to " + (folder / "nowhere/logon.ans") + ": No such file or directory\r\n"},
      // A pipe would block the open; /dev/zero would fill the disk.
      {"Copy " + (folder / "fifo") + " " + (folder / "logon.ans"),
       "Cannot copy " + (folder / "fifo") + ": Not a regular file\r\n"},
      {"Copy /dev/zero " + (folder / "logon.ans"), "Cannot copy /dev/zero: Not a regular file\r\n"},
      {"Copy " + (folder / "src") + " " + (folder / "fifo"),
       "Cannot copy to " + (folder / "fifo") + ": Not a regular file\r\n"},
      {"Copy " + (folder / "src") + " /dev/null",
       "Cannot copy to /dev/null: Not a regular file\r\n"},
      // A trailing slash asks for a folder, which no copy makes.
      {"Copy " + (folder / "src") + " " + (folder / "newfile/"),
       "Cannot copy to " + (folder / "newfile/") + ": Is a directory\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunBuiltIn(c.command), c.report);
  }
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), "old");
  EXPECT_EQ(ReadBytes(folder / "locked.ans"), "old");
  EXPECT_EQ(folder.Listing(), "dir fifo locked.ans logon.ans src ");
}

TEST(BuiltInCopy, AFailedWriteLeavesNoHalfScreen) {
  TempFolder folder;
  WriteBytes(folder / "src", std::string(200 * 1024, 's'));
  WriteBytes(folder / "logon.ans", "old");
  FaultSys sys;
  sys.FailAt(Call::kWrite, 2, ENOSPC);  // the second block of the copy
  EXPECT_EQ(RunBuiltIn("Copy " + (folder / "src") + " " + (folder / "logon.ans"), sys),
            "Cannot copy to " + (folder / "logon.ans") + ": No space left on device\r\n");
  EXPECT_EQ(ReadBytes(folder / "logon.ans"), "old");
  EXPECT_EQ(folder.Listing(), "logon.ans src ");
}

// Written in place, the write fails and so does putting the old bytes back:
// the report line says that the file is damaged and where its old bytes are,
// beside the journal in the current folder.
TEST(BuiltInCopy, ADamagedDestinationIsReportedWithWhereItsOldBytesAre) {
  TempFolder folder;
  TempFolder scratch;
  TempFolder board;
  testing::ScratchIn in(scratch.path());
  testing::InFolder at(board.path());
  WriteBytes(folder / "src", std::string(200 * 1024, 's'));
  WriteBytes(folder / "logon.ans", "old");
  testing::FaultsOnFile sys(folder / "logon.ans");
  sys.FailOpen(Opening::kUnnamed, 1, EACCES);  // a folder that takes no new file
  sys.FailAt(Call::kPwrite, 1, EIO);
  sys.FailAt(Call::kPwrite, 2, EIO);
  const std::string line =
      RunBuiltIn("Copy " + (folder / "src") + " " + (folder / "logon.ans"), sys);
  const std::string listing = board.Listing();
  ASSERT_EQ(listing.rfind("yulegram-old-logon.ans-", 0), 0u) << listing;
  const std::string kept = board / listing.substr(0, listing.size() - 1);
  EXPECT_EQ(line, "Cannot copy to " + (folder / "logon.ans") + ": Input/output error; " +
                      (folder / "logon.ans") + " is damaged, its old bytes are in " + kept +
                      "\r\n");
  EXPECT_EQ(ReadBytes(kept), "old");
}

// The source unreadable after its first block: the copy says so and the
// destination keeps its old bytes, replaced or written in place.
TEST(BuiltInCopy, AReadErrorOnTheSourceLeavesTheDestination) {
  for (const bool inPlace : {false, true}) {
    TempFolder folder;
    WriteBytes(folder / "src", std::string(200 * 1024, 's'));
    WriteBytes(folder / "logon.ans", "old");
    FaultSys sys;
    // The copy's second read, after its first block.
    sys.FailAt(Call::kRead, 2, EIO);
    // A folder that takes no new file: the destination is written where it stands.
    if (inPlace) sys.FailOpen(Opening::kUnnamed, 1, EACCES);
    EXPECT_EQ(RunBuiltIn("Copy " + (folder / "src") + " " + (folder / "logon.ans"), sys),
              "Cannot copy " + (folder / "src") + ": Input/output error\r\n")
        << "in place: " << inPlace;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "old") << "in place: " << inPlace;
    EXPECT_EQ(folder.Listing(), "logon.ans src ") << "in place: " << inPlace;
  }
}

// The status a shell would see: 0 after a copy, 1 after a refusal.
TEST(BuiltInCopy, EndsWithZeroOnlyAfterACopy) {
  TempFolder folder;
  WriteBytes(folder / "src", "screen");
  struct Case {
    std::string command;
    std::string report;
    int status;
  } cases[] = {
      {"Copy " + (folder / "src") + " " + (folder / "dst"), "1 file copied\r\n", 0},
      {"Copy " + (folder / "missing") + " " + (folder / "dst"),
       "Cannot copy " + (folder / "missing") + ": No such file or directory\r\n", 1},
      {"Copy " + (folder / "src") + " " + (folder / "nowhere/dst"),
       "Cannot copy to " + (folder / "nowhere/dst") + ": No such file or directory\r\n", 1},
  };
  for (const Case& c : cases) {
    const BuiltInReport report = RunBuiltInCommand(c.command, RealSys());
    EXPECT_EQ(report.status, c.status) << c.report;
    EXPECT_EQ(report.line, c.report);
  }
}

TEST(BuiltInCopy, OtherCommandsAndWrongOperands) {
  struct Case {
    std::string command;
    std::string report;
  } cases[] = {
      {"Dir", "Unknown command: Dir\r\n"},
      {"del *.*", "Unknown command: del\r\n"},
      {"Copy", "Copy needs a source and a destination\r\n"},
      {"Copy greet1.ans ", "Copy needs a source and a destination\r\n"},
      {"Copy a b c", "Copy needs a source and a destination\r\n"},
      {"Copy/b a b", "Unknown command: Copy/b\r\n"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RunBuiltIn(c.command), c.report) << c.command;
}

// The files are opened through the program's own host calls, and nothing
// forks, no pipe is made and nothing is waited for.
TEST(BuiltInCopy, RunsInTheProgramsProcess) {
  TempFolder folder;
  WriteBytes(folder / "src", "screen");
  FaultSys sys;
  EXPECT_EQ(RunBuiltIn("Copy " + (folder / "src") + " " + (folder / "dst"), sys),
            "1 file copied\r\n");
  EXPECT_EQ(ReadBytes(folder / "dst"), "screen");
  EXPECT_EQ(sys.count(Opening::kRead), 1);
  EXPECT_EQ(sys.count(Call::kFork), 0);
  EXPECT_EQ(sys.count(Call::kSpawn), 0);
  EXPECT_EQ(sys.count(Call::kWaitPid), 0);
}

// The limit cuts the copy's write short, or, with no room left, the write
// raises SIGXFSZ: the copy runs in the program's process, which ignores that
// signal from its start (set up here as the program does).
TEST(BuiltInCopy, AFileSizeLimitFailsTheCopyLikeAFullDisk) {
  TempFolder folder;
  WriteBytes(folder / "src", std::string(64 * 1024, 's'));
  WriteBytes(folder / "logon.ans", "old");
  struct sigaction oldPipe {
  }, old{};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &oldPipe), 0);
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &old), 0);
  IgnoreFailedWriteSignals(RealSys());
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  for (const rlim_t room : {rlim_t{4096}, rlim_t{0}}) {
    rlimit small = before;
    small.rlim_cur = room;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string report =
        RunBuiltIn("Copy " + (folder / "src") + " " + (folder / "logon.ans"));
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(report, "Cannot copy to " + (folder / "logon.ans") + ": File too large\r\n")
        << "room: " << room;
    EXPECT_EQ(ReadBytes(folder / "logon.ans"), "old") << "room: " << room;
    EXPECT_EQ(folder.Listing(), "logon.ans src ") << "room: " << room;
  }
  sigaction(SIGXFSZ, &old, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
}

// A 32-bit system (armhf) refuses to look at a file dated after 19 January
// 2038 or bigger than 2 GiB, unless the program is built with 64-bit time_t
// and off_t.
TEST(BuiltInCopy, FilesOfAnyDateAndSize) {
  struct Case {
    const char* what;
    std::vector<std::string> tool;  // run on the name below in the folder
    const char* name;
  } cases[] = {
      {"screen dated 2040", {"touch", "-d", "2040-12-22 12:00 UTC"}, "greet3.ans"},
      {"logon screen dated 2040", {"touch", "-d", "2040-12-22 12:00 UTC"}, "logon.ans"},
      {"logon screen of 3 GiB", {"truncate", "-s", "3G"}, "logon.ans"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteBytes(folder / "greet3.ans", "screen");
    WriteBytes(folder / "logon.ans", "old");
    std::vector<std::string> tool = c.tool;
    tool.push_back(folder / c.name);
    ASSERT_EQ(RunTool(tool), 0) << c.what;
    EXPECT_EQ(RunBuiltIn("Copy " + (folder / "greet3.ans") + " " + (folder / "logon.ans")),
              "1 file copied\r\n")
        << c.what;
    // Only a small file is read back: 3 GiB would take a while.
    std::error_code unseen;
    if (std::filesystem::file_size(folder / "logon.ans", unseen) == 6) {
      EXPECT_EQ(ReadBytes(folder / "logon.ans"), "screen") << c.what;
    } else {
      ADD_FAILURE() << c.what << ": logon.ans was not replaced";
    }
  }
}

TEST(BuiltInCopy, OnATerminalEachEchoedByteShowsAsTheScreenShowsIt) {
  const std::string word("\x1b[?1049h\x01\x7f\x9b\xfa\x00", 13);
  struct Case {
    GlyphForm form;
    std::string report;
  } cases[] = {
      {GlyphForm::kBytes, "Unknown command: " + word + "\r\n"},
      {GlyphForm::kUtf8, "Unknown command: \u2190[?1049h\u263A\u2302\u00A2\u00B7 \r\n"},
      {GlyphForm::kCp437, "Unknown command: ?[?1049h??\x9b\xfa \r\n"},
      // A terminal of another 8-bit set would take 0x9B as CSI: ASCII alone.
      {GlyphForm::kAscii, "Unknown command: <[?1049h??c. \r\n"},
  };
  for (const Case& c : cases) {
    const BuiltInReport report = RunBuiltInCommand(word + " a b", RealSys(), c.form);
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.line, c.report) << static_cast<int>(c.form);
  }
}

// Standard output shared with a process that made it non-blocking, its reader
// behind: the copy's report waits for room instead of being lost.
TEST(BuiltInCopy, ItsReportWaitsForRoomOnANonBlockingStandardOutput) {
  TempFolder folder;
  WriteBytes(folder / "src", "screen");
  const testing::BehindPipeRun run = testing::RunWithStandardOutputBehind([&folder] {
    char* const noEnvironment[] = {nullptr};
    QuietConsole console;
    RunCommand("Copy " + (folder / "src") + " " + (folder / "dst"),
               CommandHost{console, noEnvironment});
  });
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.written, "1 file copied\r\n");
  EXPECT_EQ(ReadBytes(folder / "dst"), "screen");
}

}  // namespace
}  // namespace yg
