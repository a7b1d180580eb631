#include "runtime/run_end.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_table.h"
#include "runtime/messages.h"
#include "support/fault_sys.h"
#include "support/message_texts.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

// Records what the end of a run does with the console, in order.
class FakeConsole : public EndConsole {
 public:
  explicit FakeConsole(bool interactive) : interactive_(interactive) {}
  void WriteStandardOutput(std::string_view bytes) override { out += bytes; }
  bool Interactive() const override { return interactive_; }
  void Pause() override { steps.push_back("pause"); }
  void DiscardWaitingKeys() override { steps.push_back("discard"); }
  void WaitAnyKey() override { steps.push_back("wait"); }
  void RestoreScreen() override { steps.push_back("restore"); }

  // Output and steps are recorded apart, so the tests fix the order within each, but not whether a
  // write came before or after a step.
  std::string out;
  std::vector<std::string> steps;

 private:
  bool interactive_;
};

// Segment and offset are each four upper-case hex digits with leading zeros, so Place{0, 1} reads
// 0000:0001. A code without a text of its own, such as 99, still gets its place.
TEST(ReportLine, HasTheFixedShape) {
  EXPECT_EQ(ReportLine(53, Place{0x1A2B, 0x00FF}),
            "File not found in module RERE     at address 1A2B:00FF");
  EXPECT_EQ(ReportLine(99, Place{0, 1}),
            "Unprintable error in module RERE     at address 0000:0001");
  EXPECT_EQ(ReportLine(0x9802, Place{1, 2}), "Out of memory") << "no place from 0x9800 on";
  EXPECT_EQ(ReportLine(0x9000, Place{0xBEEF, 0xCAFE}),
            "String space corrupt in module RERE     at address BEEF:CAFE");
}

TEST(ReportLine, EveryErrorTheServicesRaise) {
  for (const testing::MessageRow& r : testing::kErrorTexts) {
    EXPECT_EQ(ReportLine(r.id, Place{0x00AB, 0x0C0D}),
              std::string(r.text) + " in module RERE     at address 00AB:0C0D");
  }
}

// The discard stands between the pause and the wait, so a key pressed during the pause does not
// end the wait. The call returns 0; the error code is found in endCode().
TEST(RunEnd, FailureOnAnInteractiveConsolePromptsForAKey) {
  FakeConsole console(true);
  RunEnd end;
  int closed = 0;
  end.AddClosingStep([&] { ++closed; });
  EXPECT_EQ(end.FatalError(console, 53, Place{0x1234, 0x0042}), 0);
  EXPECT_EQ(console.out,
            "\r\nFile not found in module RERE     at address 1234:0042\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(console.steps, (std::vector<std::string>{"pause", "discard", "wait", "restore"}));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(end.endCode(), 53);
}

// The screen is restored in both cases; only the pause, the discard and the wait fall away.
TEST(RunEnd, NoPromptWhenRedirectedOrNothingToReport) {
  FakeConsole redirected(false);
  RunEnd end;
  end.FatalError(redirected, 62, Place{});
  EXPECT_EQ(redirected.steps, (std::vector<std::string>{"restore"}));

  FakeConsole console(true);
  RunEnd normal;
  EXPECT_EQ(normal.EndProgram(console), 0);
  EXPECT_EQ(console.out, "") << "a plain end writes nothing at all";
  EXPECT_EQ(console.steps, (std::vector<std::string>{"restore"}));
}

TEST(RunEnd, AStartUpFailureOnAnInteractiveConsoleDoesNotPrompt) {
  // Nothing has been shown yet that the operator would need time to read.
  for (std::uint16_t code : {kFirstStartupCode, std::uint16_t{kFirstStartupCode + 2}}) {
    FakeConsole console(true);
    RunEnd end;
    // A place is passed in, but the expected output holds only the message between two line ends.
    end.FatalError(console, code, Place{1, 2});
    EXPECT_EQ(console.out, "\r\n" + std::string(MessageText(code)) + "\r\n") << code;
    EXPECT_EQ(console.steps, (std::vector<std::string>{"restore"})) << code;
    EXPECT_EQ(end.endCode(), code);
  }
}

TEST(RunEnd, BreakWritesItsTextAfterTheTypedTextAndPrompts) {
  FakeConsole console(true);
  RunEnd end;
  end.BreakEnd(console);
  EXPECT_EQ(console.out, "*Break*\r\nHit any key to return to system\r\n");
  // Unlike a fatal error, a break has no pause ahead of the discard. Only the first step is
  // checked here.
  EXPECT_EQ(console.steps.front(), "discard");
  EXPECT_EQ(end.endCode(), kBreakCode);
}

// The step throws on its first call only. The Failure must not leave EndProgram: it is reported
// with its own place, and its code becomes the end code.
TEST(RunEnd, FailingClosingStepIsReportedOnceAndTheRunEnds) {
  FakeConsole console(false);
  RunEnd end;
  bool failedOnce = false;
  end.AddClosingStep([&] {
    if (!failedOnce) {
      failedOnce = true;
      throw Failure(kDiskFull, Place{0x0001, 0x0002});
    }
  });
  end.EndProgram(console);
  EXPECT_EQ(console.out, "\r\nDisk full in module RERE     at address 0001:0002\r\n");
  EXPECT_EQ(end.endCode(), kDiskFull);
}

// A run that prints two failure lines, the second from a closing step that
// fails after the first: both are printed in order, and the run's report is
// the first, the one that stopped it.
TEST(RunEnd, OfTwoFailureLinesTheFirstIsTheRunsReport) {
  const std::string notFound = "File not found in module RERE     at address 1234:0042";
  const std::string diskFull = "Disk full in module RERE     at address 0001:0002";
  const std::string deviceError = "Device I/O error in module RERE     at address 0003:0004";
  struct Case {
    const char* what;
    bool fatal;                      // the run failed first with File not found
    std::vector<Failure> closing;    // what the closing step raises, pass by pass
    std::vector<std::string> lines;  // the report lines printed
  } cases[] = {
      {"a failure, then its closing step's",
       true,
       {Failure(kDiskFull, Place{1, 2})},
       {notFound, diskFull}},
      {"two passes of the closing step",
       false,
       {Failure(kDiskFull, Place{1, 2}), Failure(kDeviceIoError, Place{3, 4})},
       {diskFull, deviceError}},
  };
  for (const Case& c : cases) {
    FakeConsole console(false);
    RunEnd end;
    std::size_t pass = 0;
    end.AddClosingStep([&] {
      if (pass < c.closing.size()) throw c.closing[pass++];
    });
    if (c.fatal) {
      end.FatalError(console, kFileNotFound, Place{0x1234, 0x0042});
    } else {
      end.EndProgram(console);
    }
    std::string printed;
    for (const std::string& line : c.lines) printed += "\r\n" + line + "\r\n";
    EXPECT_EQ(console.out, printed) << c.what;
    EXPECT_EQ(end.firstReport(), std::optional<std::string>(c.lines.front())) << c.what;
  }
}

// The closing step of a run, as the program has it: every open file closed.
// The first file's last write fails: that is reported, and the second file
// still gets its bytes, as does every step after.
TEST(RunEnd, AFailingClosingStepDoesNotStopTheOthers) {
  testing::TempFolder folder;
  testing::FaultSys sys;
  // ENOSPC from a write comes back as kDiskFull. The WriteLine calls are expected to pass; the
  // failure shows up when CloseAllFiles runs as a closing step.
  sys.FailAt(testing::Call::kWrite, 1, ENOSPC);
  FileTable files(sys);
  files.OpenTextFile(folder / "first", 1, FileMode::kWriting);
  files.WriteLine(1, "a");
  files.OpenTextFile(folder / "second", 2, FileMode::kWriting);
  files.WriteLine(2, "b");
  FakeConsole console(false);
  RunEnd end;
  // The step holds a reference, so the file table has to live until EndProgram has run.
  end.AddClosingStep([&files] { files.CloseAllFiles(); });
  int later = 0;
  end.AddClosingStep([&later] { ++later; });
  EXPECT_EQ(end.EndProgram(console), 0);
  EXPECT_EQ(console.out.find("\r\nDisk full in module RERE"), 0u) << console.out;
  // The report starts with two line-end bytes, so its text is found at index 2; searching from 3
  // skips that one and finds only a second report.
  EXPECT_EQ(console.out.find("Disk full", 3), std::string::npos) << "reported once";
  // The file whose write failed is not left in the folder.
  EXPECT_EQ(folder.Listing(), "second ");
  EXPECT_EQ(folder.Read("second"), "b\r\n");
  EXPECT_EQ(later, 1);
  EXPECT_EQ(end.endCode(), kDiskFull);
}

}  // namespace
}  // namespace yg
