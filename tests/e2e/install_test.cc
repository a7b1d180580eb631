// The daily install run, driven on a pseudo-terminal with the date from faketime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "harness/running_program.h"
#include "harness/virtual_terminal.h"
#include "report_place.h"
#include "support/temp_folder.h"

namespace yg::e2e {
namespace {

// A board: seven distinct greeting screens in ansi/, a logon screen, a configuration.
class Board {
 public:
  // The old logon text differs from all seven greetings, so a test can tell an untouched file from
  // a copied one, and can tell which screen was copied.
  Board() {
    mkdir(dir.File("ansi").c_str(), 0755);
    for (int n = 1; n <= 7; ++n) dir.Write("ansi/greet" + std::to_string(n) + ".ans", Screen(n));
    dir.Write("logon.ans", "old logon\r\n");
    Configure("ansi/", "logon.ans");
  }
  // The body holds bytes above 0x7F and a 0x1A, which DOS text handling takes as the end of the
  // file, with more text behind it. A copy that stops there or converts characters therefore no
  // longer equals this string.
  static std::string Screen(int n) {
    return "\x1b[1;31mgreeting " + std::to_string(n) + "\r\n\xDB\xB1\x1A tail " + std::to_string(n);
  }
  // The program reads two lines in this order: the folder of the screens, then the file to
  // replace. A later call replaces what the constructor wrote.
  void Configure(const std::string& ansiPath, const std::string& outputFile) {
    dir.Write("YULCFG.DAT", ansiPath + "\r\n" + outputFile + "\r\n");
  }
  // Relative names in the configuration resolve in the board's folder, since the program runs
  // there. COMSPEC is removed because a value inherited from the tester's environment would send
  // the copy to that interpreter. Noon keeps a run well away from a change of date.
  RunOptions Options(const std::string& date) const {
    RunOptions options;
    options.workDir = dir.path();
    options.args = {"ansi"};
    options.unsetEnv = {"COMSPEC"};
    options.fakeTime = "@" + date + " 12:00:00";
    return options;
  }
  testing::TempFolder dir;
};

TEST(InstallRun, ScheduledDaysCopyTheirScreen) {
  struct Day {
    const char* date;
    int screen;
  };
  // The screens repeat every seven days from 29 November: the number is the days since then modulo
  // 7, plus 1. For 22 December that is 23 mod 7 = 2, so screen 3; 5 December gives 7 and the next
  // day starts again at 1.
  for (const Day& d : {Day{"1992-11-29", 1}, Day{"1992-12-05", 7}, Day{"1992-12-06", 1},
                       Day{"1992-12-22", 3}, Day{"1992-12-25", 6}}) {
    // A new board for each day, so that the screen copied for one date cannot pass for the next
    // one's.
    Board board;
    RunningProgram program(board.Options(d.date));
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    EXPECT_EQ(board.dir.Read("logon.ans"), Board::Screen(d.screen)) << d.date;
    const VirtualTerminal& s = program.screen();
    // The program prints a blank at the end of this line, which RowText removes; the test of
    // redirected output sees it.
    EXPECT_EQ(s.RowText(8), "Copying Screen from (ansi/) to (logon.ans)") << s.Dump();
    EXPECT_EQ(s.RowText(9), "1 file copied") << s.Dump();
    EXPECT_EQ(s.RowText(10), "Copy Complete") << s.Dump();
  }
}

TEST(InstallRun, DaysOutsideTheScheduleCopyNothing) {
  // The days just before the first and just after the last scheduled one, then two days that would
  // be scheduled in 1992 but fall in other years.
  for (const char* date : {"1992-11-28", "1992-12-26", "1993-11-29", "2026-12-22"}) {
    Board board;
    RunningProgram program(board.Options(date));
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    EXPECT_EQ(board.dir.Read("logon.ans"), "old logon\r\n") << date;
    const VirtualTerminal& s = program.screen();
    // The program's 0xFA bytes show on the screen as U+00B7.
    EXPECT_EQ(s.RowText(1), "Yulegram v4.1\u00B7 November 30 1992 \u00B7 ANSI Christmas Screens")
        << s.Dump();
    EXPECT_EQ(s.RowText(5), "Reading Configuration File .... Complete");
    EXPECT_EQ(s.RowText(6), "Checking Date .... Complete");
    EXPECT_EQ(s.RowText(7), "Selecting Screen ... Complete");
    // One row higher than after a copy, as no "1 file copied" line comes before it. The run still
    // ends normally and calls itself complete.
    EXPECT_EQ(s.RowText(9), "Copy Complete") << date;
    EXPECT_EQ(s.ForegroundAt(5, 1), 14);
    // "Reading Configuration File " takes 27 columns, so the first dot stands in column 28.
    EXPECT_EQ(s.ForegroundAt(5, 28), 15) << "the dots are white";
    EXPECT_EQ(s.ForegroundAt(8, 25), 14);
    EXPECT_EQ(s.ForegroundAt(9, 1), 14);
    // The closing message on row 9 is followed by an empty line, which leaves the cursor on row
    // 11.
    EXPECT_EQ(s.cursorRow(), 11);
    EXPECT_TRUE(s.cursorVisible());
  }
}

// The board's own day, far from Greenwich: each instant is half an hour from
// midnight UTC, on the other side of it from the zone's date. (In 1992
// Kiritimati was still ten hours behind UTC.)
TEST(InstallRun, TheScheduleFollowsTheLocalDate) {
  struct Case {
    const char* zone;
    const char* instant;  // seconds since 1970, UTC
    const char* utc;
    int screen;  // 0: nothing copied
  };
  // In each case the UTC date would give another result. Tonga, 13 hours ahead, already has 29
  // November in the first and 26 December in the last; Pago Pago, 11 hours behind, still has 1
  // December, so screen 3 and not 4; Kiritimati still has 25 December, the last scheduled day.
  for (const Case& c : {Case{"Pacific/Tongatapu", "722993400", "1992-11-28 23:30", 1},
                        Case{"Pacific/Pago_Pago", "723256200", "1992-12-02 00:30", 3},
                        Case{"Pacific/Kiritimati", "725329800", "1992-12-26 00:30", 6},
                        Case{"Pacific/Tongatapu", "725326200", "1992-12-25 23:30", 0}}) {
    Board board;
    // The empty date only fills the other options; the fake time made from it is replaced on the
    // next line.
    RunOptions options = board.Options("");
    options.fakeTime = std::string("@") + c.instant;
    // With this format libfaketime reads the time as seconds since 1970. A written date would be
    // taken in the zone under test, and the instant would shift with it.
    options.env = {{"TZ", c.zone}, {"FAKETIME_FMT", "%s"}};
    RunningProgram program(options);
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
    EXPECT_EQ(board.dir.Read("logon.ans"),
              c.screen == 0 ? "old logon\r\n" : Board::Screen(c.screen))
        << c.utc << " UTC in " << c.zone << "\n"
        << program.screen().Dump();
  }
}

TEST(InstallRun, MissingConfigurationReportsAndWaitsForAKey) {
  Board board;
  unlink(board.dir.File("YULCFG.DAT").c_str());
  RunningProgram program(board.Options("1992-12-22"));
  ASSERT_TRUE(program.WaitForText("Hit any key")) << program.screen().Dump();
  // Seeing the prompt is not enough: a key typed in the pause that follows it is ignored, so the
  // test waits until the program really reads.
  ASSERT_TRUE(program.WaitUntilReading());
  const VirtualTerminal& s = program.screen();
  // The dots show how far the reading came: one when the file cannot be opened, three when its
  // second line is missing, four when all went well.
  EXPECT_EQ(s.RowText(5), "Reading Configuration File .");
  std::string report = s.RowText(6);
  // The fixed part of the message is 45 characters long, padding after the module name included.
  // What follows is a place whose value is not fixed here, so only its form is checked.
  EXPECT_EQ(report.substr(0, 45), "File not found in module RERE     at address ") << report;
  EXPECT_TRUE(IsReportPlace(report.substr(45))) << report;
  EXPECT_EQ(s.RowText(7), "");
  EXPECT_EQ(s.RowText(8), "Hit any key to return to system");
  program.Type("\x1b[A");  // an arrow key ends the wait too
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  // Just below the prompt on row 8: the key itself, an escape sequence of three bytes, has left
  // nothing that moves the cursor further.
  EXPECT_EQ(program.screen().cursorRow(), 9);
  EXPECT_EQ(board.dir.Read("logon.ans"), "old logon\r\n");
}

// A key that comes in the pause after the prompt is shown (one still held from
// what went before) does not answer it: the run waits on for the next key.
// A run where the key could not be seen to come within the pause (the test
// was late) proves nothing and is made again.
TEST(InstallRun, AKeyInThePauseAfterThePromptDoesNotAnswerIt) {
  bool keyInThePause = false;
  for (int attempt = 0; attempt < 5 && !keyInThePause; ++attempt) {
    Board board;
    unlink(board.dir.File("YULCFG.DAT").c_str());
    RunningProgram program(board.Options("1992-12-22"));
    ASSERT_TRUE(program.WaitForText("Hit any key")) << program.screen().Dump();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // Polls without sleeping, because the pause is short and a sleep here could miss it. The limit
    // of 100 ms ends the wait when the pause has already gone by.
    while (!program.SleepsInAPause() && std::chrono::steady_clock::now() < until) {
    }
    if (!program.SleepsInAPause()) continue;
    program.Type("q");
    // Asked again after typing: only if the program still sleeps did the key surely arrive within
    // the pause. Otherwise it may rightly have answered the prompt, and the attempt is dropped.
    keyInThePause = program.SleepsInAPause();
    if (!keyInThePause) continue;
    // Had the key been taken as the answer, the program would end and never come to read again.
    ASSERT_TRUE(program.WaitUntilReading()) << "the key of the pause answered the prompt";
    program.Type("k");
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << status.Describe();
  }
  // Five attempts that all came too late fail the test, so it cannot pass without having checked
  // anything.
  EXPECT_TRUE(keyInThePause) << "no run was seen pausing after the prompt";
}

TEST(InstallRun, AFailureWithOnlyTheOutputRedirectedEndsWithoutAKey) {
  // Keys could be typed, but the prompt would go to the file unseen.
  Board board;
  unlink(board.dir.File("YULCFG.DAT").c_str());
  RunOptions options = board.Options("1992-12-22");
  options.stdoutPath = board.dir.File("out.log");
  RunningProgram program(options);
  // No key is typed before this wait, so a program that prompted after all would run into the time
  // limit.
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  const std::string log = board.dir.Read("out.log");
  EXPECT_NE(log.find("Reading Configuration File .\r\nFile not found in module RERE"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Hit any key"), std::string::npos) << log;
}

TEST(InstallRun, OneLineConfigurationIsInputPastEndOfFile) {
  Board board;
  // The folder is there but the line with the output file is missing, so the second read meets the
  // end of the file.
  board.dir.Write("YULCFG.DAT", "ansi/\r\n");
  RunOptions options = board.Options("1992-12-22");
  options.stdinPath = "/dev/null";  // no prompt: the run ends at once
  RunningProgram program(options);
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe();
  const VirtualTerminal& s = program.screen();
  EXPECT_EQ(s.RowText(5), "Reading Configuration File ...");
  EXPECT_EQ(s.RowText(6).substr(0, 22), "Input past end of file");
  EXPECT_EQ(s.RowText(8), "") << "no prompt when standard input is not the console";
}

TEST(InstallRun, CommandLineLimitIs108BytesOfFields) {
  // 24 times "./" is 48 bytes, and "ansi//" makes 54. The padding changes only the length: the
  // path still names the ansi folder.
  const std::string folder54 = [] {
    std::string f;
    for (int i = 0; i < 24; ++i) f += "./";
    return f + "ansi//";
  }();
  const std::string output54 = [] {
    // 22 times "./" is 44 bytes, and the 10 of "/logon.ans" make 54, so the two fields together
    // come to exactly 108. The path starts with a dot and stays relative to the board's folder.
    std::string f;
    for (int i = 0; i < 22; ++i) f += "./";
    return f + "/logon.ans";
  }();
  ASSERT_EQ(folder54.size(), 54u);
  ASSERT_EQ(output54.size(), 54u);
  {
    Board board;
    board.Configure(folder54, output54);
    RunningProgram program(board.Options("1992-12-22"));
    EXPECT_TRUE(program.WaitExit().Ok());
    EXPECT_EQ(board.dir.Read("logon.ans"), Board::Screen(3));
    EXPECT_TRUE(program.screen().Contains("Copy Complete")) << program.screen().Dump();
  }
  {
    Board board;
    // One more slash makes 109 bytes but still names the same folder, so only the length can be
    // the cause of the failure.
    board.Configure(folder54 + "/", output54);
    RunOptions options = board.Options("1992-12-22");
    // This run fails, and with a console as standard input it would stop at the prompt for a key.
    options.stdinPath = "/dev/null";
    RunningProgram program(options);
    EXPECT_TRUE(program.WaitExit().Ok());
    EXPECT_EQ(board.dir.Read("logon.ans"), "old logon\r\n");
    EXPECT_TRUE(program.screen().Contains("Illegal function call in module RERE"))
        << program.screen().Dump();
    EXPECT_FALSE(program.screen().Contains("Copy Complete"));
  }
}

TEST(InstallRun, FolderWithoutItsSlashIsUsedAsItStands) {
  Board board;
  board.Configure("ansi", "logon.ans");
  // The folder and the file name are joined without a separator, "ansi" + "greet3.ans". The real
  // ansi/greet3.ans exists too but has other content, so the check on logon.ans shows which of the
  // two was used.
  board.dir.Write("ansigreet3.ans", "joined name\r\n");
  RunningProgram program(board.Options("1992-12-22"));
  ExitStatus status = program.WaitExit();
  EXPECT_TRUE(status.Ok()) << status.Describe() << "\n" << program.screen().Dump();
  EXPECT_EQ(board.dir.Read("logon.ans"), "joined name\r\n");
  EXPECT_EQ(program.screen().RowText(8), "Copying Screen from (ansi) to (logon.ans)")
      << program.screen().Dump();
}

TEST(InstallRun, AFailingCopyIsReportedByTheInterpreterAlone) {
  struct Case {
    const char* what;
    std::string ansiPath;
    std::string outputFile;
    bool screenThere;
    std::string report;
  };
  // A failed copy does not stop the program: one line of report takes the place of "1 file
  // copied", and the closing message follows as usual. In the last case the empty fields leave
  // only greet3.ans in the command, one name where two are needed.
  for (const Case& c : {
           Case{"screen missing", "ansi/", "logon.ans", false,
                "Cannot copy ansi/greet3.ans: No such file or directory"},
           Case{"bad output path", "ansi/", "nowhere/logon.ans", true,
                "Cannot copy to nowhere/logon.ans: No such file or directory"},
           Case{"both fields empty", "", "", true, "Copy needs a source and a destination"},
       }) {
    Board board;
    // 22 December selects screen 3, so this is the one file whose absence matters.
    if (!c.screenThere) unlink(board.dir.File("ansi/greet3.ans").c_str());
    board.Configure(c.ansiPath, c.outputFile);
    RunningProgram program(board.Options("1992-12-22"));
    ExitStatus status = program.WaitExit();
    EXPECT_TRUE(status.Ok()) << c.what << ": " << status.Describe();
    const VirtualTerminal& s = program.screen();
    EXPECT_EQ(s.RowText(9), c.report) << c.what << s.Dump();
    EXPECT_EQ(s.RowText(10), "Copy Complete") << c.what << s.Dump();
    EXPECT_FALSE(s.Contains("in module RERE")) << c.what;
    EXPECT_EQ(board.dir.Read("logon.ans"), "old logon\r\n") << c.what;
  }
}

TEST(InstallRun, ComspecGetsSlashCAndTheCommandText) {
  Board board;
  board.dir.Write("interp.sh",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n");
  chmod(board.dir.File("interp.sh").c_str(), 0755);
  // A shell that parsed this text would split it at the semicolon and the blank and run what
  // stands in $( ). It has to arrive unchanged, within one argument.
  board.Configure("a;b $(x)/", "logon.ans");
  RunOptions options = board.Options("1992-12-22");
  options.env = {{"COMSPEC", board.dir.File("interp.sh")}};
  // Options asks for COMSPEC to be removed, which would contradict the value set on the line
  // before.
  options.unsetEnv.clear();
  RunningProgram program(options);
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(board.dir.Read("args.txt"), "[/C]\n[Copy a;b $(x)/greet3.ans logon.ans]\n");
  // Still the old text, so the program did not also make the copy itself after handing it over.
  EXPECT_EQ(board.dir.Read("logon.ans"), "old logon\r\n");
  EXPECT_TRUE(program.screen().Contains("Copy Complete"));
}

TEST(InstallRun, ComspecNamingAMissingProgramIsIllegalFunctionCall) {
  Board board;
  RunOptions options = board.Options("1992-12-22");
  // Unlike a copy that fails, an interpreter that cannot be started is an error of the program
  // itself and ends the run before its closing message.
  options.env = {{"COMSPEC", board.dir.File("no-such-interpreter")}};
  options.unsetEnv.clear();
  options.stdinPath = "/dev/null";
  RunningProgram program(options);
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_TRUE(program.screen().Contains("Illegal function call in module RERE"))
      << program.screen().Dump();
  EXPECT_FALSE(program.screen().Contains("Copy Complete"));
}

TEST(InstallRun, RedirectedOutputGetsThePrintedText) {
  Board board;
  RunOptions options = board.Options("1992-12-22");
  options.stdoutPath = board.dir.File("out.log");
  RunningProgram program(options);
  EXPECT_TRUE(program.WaitExit().Ok());
  const std::string banner =
      "Yulegram v4.1\xFA November 30 1992 \xFA ANSI Christmas Screens \r\n"
      "(c) The Yulegram developers\r\n"
      "For use with the Telegard Bulletin Board System\r\n";
  // The file gets the bytes as printed: 0xFA not converted to UTF-8, lines ended by CR LF, the
  // blanks at line ends that RowText would hide, and no colour or cursor sequences. The banner
  // comes twice.
  EXPECT_EQ(board.dir.Read("out.log"), banner + banner +
                                           "\r\n"
                                           "Reading Configuration File .... Complete\r\n"
                                           "Checking Date .... Complete\r\n"
                                           "Selecting Screen ... Complete\r\n"
                                           "Copying Screen from (ansi/) to (logon.ans) \r\n"
                                           "1 file copied\r\n"
                                           "Copy Complete\r\n"
                                           "\r\n");
  EXPECT_EQ(board.dir.Read("logon.ans"), Board::Screen(3));
  // The printed text went to the file; the screen keeps only the cleared grid.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(program.screen().RowText(row), "") << row;
}

TEST(InstallRun, NoTerminalAtAll) {
  Board board;
  RunOptions options = board.Options("1992-12-22");
  options.noTerminal = true;
  RunningProgram program(options);
  EXPECT_TRUE(program.WaitExit().Ok());
  EXPECT_EQ(board.dir.Read("logon.ans"), Board::Screen(3));
  // Without a terminal there is no screen to control, so not one escape sequence may appear in the
  // output, while the copy is still made.
  EXPECT_EQ(program.capturedStdout().find('\x1b'), std::string::npos);
  EXPECT_NE(program.capturedStdout().find("1 file copied\r\nCopy Complete\r\n"), std::string::npos)
      << program.capturedStdout();
}

}  // namespace
}  // namespace yg::e2e
