#include "command/command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "support/failure_check.h"
#include "support/fault_sys.h"
#include "support/output_file_runs.h"
#include "support/temp_folder.h"

namespace yg {
namespace {

using testing::Call;
using testing::ErrorOf;
using testing::FaultSys;
using testing::InChild;
using testing::Opening;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Made absolute before any test changes the current folder.
const std::string kRecorder =
    std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path() /
                              "fixtures/record_interpreter.sh")
        .string();

// Records the hand-over and, at the reclaim, whether the command had ended.
class RecordingConsole : public ConsoleHandOver {
 public:
  explicit RecordingConsole(std::string doneFile = "") : doneFile_(std::move(doneFile)) {}
  void ReleaseScreen() override { events.push_back("release"); }
  void ReclaimScreen(const CommandOutput& output) override {
    events.push_back("reclaim");
    printed = output;
    commandEndedFirst = doneFile_.empty() || std::filesystem::exists(doneFile_);
  }
  std::vector<std::string> events;
  bool commandEndedFirst = false;
  CommandOutput printed;

 private:
  std::string doneFile_;
};

class Environment {
 public:
  explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries)) {
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

std::vector<std::string> RecordedArguments(const std::string& record) {
  std::vector<std::string> args;
  const std::string bytes = ReadBytes(record);
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(bytes.substr(start, end - start));
  }
  return args;
}

// Runs the test in a folder of its own, so that nothing a shell might make lands elsewhere.
class InFolder {
 public:
  InFolder() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder.path());
  }
  ~InFolder() { std::filesystem::current_path(old_); }
  TempFolder folder;

 private:
  std::filesystem::path old_;
};

TEST(RunCommand, HandsTheTextOverAsOneArgument) {
  InFolder here;
  const std::string record = here.folder / "record";
  Environment env({"PATH=/usr/bin:/bin", "COMSPEC=" + kRecorder, "YG_RECORD=" + record});
  const std::vector<std::string> texts = {
      "Copy C:\\Ansi\\greet3.ans C:\\Telegard\\Afiles\\Logon.ans",
      "Copy a;touch made-by-shell $(touch made-by-subst) `touch made-by-tick` * > made-by-redirect",
      "  two  blanks \"quoted words\" 'single' |& && ~ %PATH% $PATH",
      "",
      std::string(124, 'x'),
  };
  for (const std::string& text : texts) {
    std::filesystem::remove(record);
    RecordingConsole console(record);
    RunCommand(text, CommandHost{console, env.get()});
    EXPECT_EQ(RecordedArguments(record), (std::vector<std::string>{"/C", text}));
    EXPECT_EQ(console.events, (std::vector<std::string>{"release", "reclaim"}));
    EXPECT_TRUE(console.commandEndedFirst);
  }
  EXPECT_EQ(here.folder.Listing(), "record record.signals ");
}

TEST(RunCommand, OverLongTextRunsNothing) {
  InFolder here;
  const std::string record = here.folder / "record";
  Environment env({"COMSPEC=" + kRecorder, "YG_RECORD=" + record});
  RecordingConsole console;
  EXPECT_EQ(ErrorOf([&] {
              RunCommand(std::string(125, 'x'), CommandHost{console, env.get()});
            }),
            kIllegalFunctionCall);
  EXPECT_TRUE(console.events.empty());
  EXPECT_EQ(here.folder.Listing(), "");
}

TEST(RunCommand, InterpreterThatCannotStart) {
  TempFolder folder;
  testing::WriteBytes(folder / "not-a-program", "just text\n");
  struct Case {
    std::string comspec;
    std::uint16_t error;
  } cases[] = {
      {folder / "missing.com", kIllegalFunctionCall},
      {folder / "not-a-program", kIllegalFunctionCall},  // no execute bit
      {folder.path(), kIllegalFunctionCall},             // a folder
      {"", kIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    Environment env({"COMSPEC=" + c.comspec});
    RecordingConsole console;
    EXPECT_EQ(ErrorOf([&] {
                RunCommand("Copy a b", CommandHost{console, env.get()});
              }),
              c.error)
        << c.comspec;
    // Raised only after the console is back.
    EXPECT_EQ(console.events, (std::vector<std::string>{"release", "reclaim"}));
  }
}

TEST(RunCommand, NoMemoryToStart) {
  struct Case {
    int err;
    std::uint16_t error;
  } cases[] = {{ENOMEM, kOutOfMemory}, {EAGAIN, kOutOfMemory}, {E2BIG, kIllegalFunctionCall}};
  for (const Case& c : cases) {
    FaultSys sys;
    sys.FailAt(Call::kSpawn, 1, c.err);
    Environment env({"COMSPEC=" + kRecorder});
    RecordingConsole console;
    EXPECT_EQ(ErrorOf([&] {
                RunCommand("Copy a b", CommandHost{console, env.get(), sys});
              }),
              c.error);
    EXPECT_EQ(console.events, (std::vector<std::string>{"release", "reclaim"}));
  }
}

TEST(FindComspec, OnlyTheExactUpperCaseName) {
  Environment none({"comspec=/bin/lower", "COMSPEC =/bin/blank", " COMSPEC=/bin/lead",
                    "XCOMSPEC=/bin/x", "COMSPE=/bin/short"});
  EXPECT_EQ(FindComspec(none.get()), nullptr);
  Environment two({"comspec=/bin/lower", "COMSPEC=/bin/first", "COMSPEC=/bin/second"});
  EXPECT_STREQ(FindComspec(two.get()), "/bin/first");
  Environment empty({"COMSPEC="});
  EXPECT_STREQ(FindComspec(empty.get()), "");
  EXPECT_EQ(FindComspec(nullptr), nullptr);
}

// A lower-case name is not COMSPEC, and a COMSPEC left aside (a run of root
// with the board user's rights) names no interpreter.
TEST(RunCommand, TheBuiltInInterpreterCopiesWhenNoComspecMayRun) {
  struct Case {
    const char* name;
    bool leftAside;
  };
  for (const Case c : {Case{"comspec=", false}, Case{"COMSPEC=", true}}) {
    InFolder here;
    const std::string record = here.folder / "record";
    testing::WriteBytes(here.folder / "src", "bytes");
    Environment env({c.name + kRecorder, "YG_RECORD=" + record});
    RecordingConsole console(here.folder / "dst");
    RunCommand("Copy src dst", CommandHost{console, env.get(), RealSys(), c.leftAside});
    EXPECT_FALSE(std::filesystem::exists(record)) << c.name;
    EXPECT_EQ(ReadBytes(here.folder / "dst"), "bytes") << c.name;
    EXPECT_EQ(console.events, (std::vector<std::string>{"release", "reclaim"}));
    EXPECT_TRUE(console.commandEndedFirst) << "the copy is done before the console is back";
  }
}

// A host on which the built-in copy's read of its source raises the given
// signals, as a kill of the run's process group or the keyboard would, or runs
// out of memory (no signal).
class CutAtTheRead : public FaultSys {
 public:
  explicit CutAtTheRead(std::vector<int> signals) : signals_(std::move(signals)) {}
  ssize_t Read(int fd, void* buf, std::size_t count) override {
    if (signals_.empty()) throw std::bad_alloc();
    for (int sig : signals_) ::raise(sig);
    return FaultSys::Read(fd, buf, count);
  }

 private:
  std::vector<int> signals_;
};

// The copy runs in the program's process, so the program's end takes the
// copy's temporary with it, whichever the folder allows, and the logon screen
// keeps its old bytes.
TEST(RunCommand, ASigtermInTheBuiltInCopyLeavesTheOldScreenAndNoTemporary) {
  struct Case {
    const char* what;
    int unnamedRefused;  // 0: the folder takes an unnamed temporary
  } cases[] = {
      {"an unnamed temporary", 0},
      {"a named temporary", EOPNOTSUPP},
      {"written in place", EACCES},
  };
  for (const Case& c : cases) {
    InFolder here;
    TempFolder scratch;
    testing::ScratchIn in(scratch.path());
    WriteBytes(here.folder / "src", "bytes");
    WriteBytes(here.folder / "dst", "old");
    const int status = InChild([&] {
      ::signal(SIGTERM, SIG_DFL);
      CutAtTheRead sys({SIGTERM});
      if (c.unnamedRefused != 0) sys.FailOpen(Opening::kUnnamed, 1, c.unnamedRefused);
      RecordingConsole console;
      Environment env({});
      RunCommand("Copy src dst", CommandHost{console, env.get(), sys});
      ::_exit(1);  // the run outlived its SIGTERM
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.what << ": " << status;
    EXPECT_EQ(ReadBytes(here.folder / "dst"), "old") << c.what;
    EXPECT_EQ(here.folder.Listing(), "dst src ") << c.what;
    EXPECT_EQ(scratch.Listing(), "") << c.what;
  }
}

// As when the copy's own process died of it: no report line and no error, and
// nothing of the copy is left.
TEST(RunCommand, NoMemoryInTheBuiltInCopyEndsItWithoutAReport) {
  InFolder here;
  WriteBytes(here.folder / "src", "bytes");
  WriteBytes(here.folder / "dst", "old");
  CutAtTheRead sys({});
  sys.FailOpen(Opening::kUnnamed, 1, EOPNOTSUPP);  // a named temporary, seen if left
  RecordingConsole console;
  Environment env({});
  RunCommand("Copy src dst", CommandHost{console, env.get(), sys});
  EXPECT_EQ(console.events, (std::vector<std::string>{"release", "reclaim"}));
  EXPECT_TRUE(console.printed.known);
  EXPECT_EQ(console.printed.bytes, "");
  EXPECT_EQ(ReadBytes(here.folder / "dst"), "old");
  EXPECT_EQ(here.folder.Listing(), "dst src ");
}

int interrupts = 0;
void CountInterrupt(int) {
  ++interrupts;
}

// The program's own handler of the keys' signals, counting what reaches it;
// Restore puts back what was there and says whether the handler was still
// in place, for both signals.
class CountingKeySignals {
 public:
  CountingKeySignals() {
    struct sigaction counting {};
    counting.sa_handler = CountInterrupt;
    sigemptyset(&counting.sa_mask);
    EXPECT_EQ(sigaction(SIGINT, &counting, &oldInt_), 0);
    EXPECT_EQ(sigaction(SIGQUIT, &counting, &oldQuit_), 0);
    interrupts = 0;
  }
  bool Restore() {
    struct sigaction afterInt {
    }, afterQuit{};
    sigaction(SIGINT, &oldInt_, &afterInt);
    sigaction(SIGQUIT, &oldQuit_, &afterQuit);
    return afterInt.sa_handler == &CountInterrupt && afterQuit.sa_handler == &CountInterrupt;
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

TEST(RunCommand, KeySignalsGoToTheCommandOnly) {
  InFolder here;
  const std::string record = here.folder / "record";
  Environment env(
      {"PATH=/usr/bin:/bin", "COMSPEC=" + kRecorder, "YG_RECORD=" + record, "YG_SIGNAL_PARENT=1"});
  CountingKeySignals keys;
  // Blocked in the program, the signals must still reach the command.
  sigset_t blocked, oldMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &oldMask);

  RecordingConsole console(record);
  RunCommand("Copy a b", CommandHost{console, env.get()});
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);  // a pending signal would arrive here

  EXPECT_TRUE(keys.Restore());
  EXPECT_TRUE(console.commandEndedFirst);
  EXPECT_EQ(interrupts, 0);  // ignored while the command ran
  // The command started with neither signal ignored nor blocked.
  const std::string signals = ReadBytes(record + ".signals");
  const auto mask = [&](const std::string& name) {
    const auto at = signals.find(name + ":");
    EXPECT_NE(at, std::string::npos) << signals;
    return std::stoull(signals.substr(at + name.size() + 1), nullptr, 16);
  };
  const unsigned long long keyBits = (1ull << (SIGINT - 1)) | (1ull << (SIGQUIT - 1));
  EXPECT_EQ(mask("SigIgn") & keyBits, 0u) << signals;
  EXPECT_EQ(mask("SigBlk") & keyBits, 0u) << signals;
}

// Break never ends the run in the middle of the built-in copy: the keys' signals
// are ignored while it runs, and the program's own handling comes back after.
TEST(RunCommand, TheKeysDoNotCutTheBuiltInCopyShort) {
  InFolder here;
  WriteBytes(here.folder / "src", "bytes");
  CountingKeySignals keys;
  CutAtTheRead sys({SIGINT, SIGQUIT});
  RecordingConsole console;
  Environment env({});
  RunCommand("Copy src dst", CommandHost{console, env.get(), sys});
  EXPECT_TRUE(keys.Restore());
  EXPECT_EQ(interrupts, 0);
  EXPECT_EQ(console.printed.bytes, "1 file copied\r\n");
  EXPECT_EQ(ReadBytes(here.folder / "dst"), "bytes");
}

TEST(RunCommand, SignalsTheProgramIgnoresStartInTheirDefault) {
  InFolder here;
  const std::string record = here.folder / "record";
  Environment env({"PATH=/usr/bin:/bin", "COMSPEC=" + kRecorder, "YG_RECORD=" + record});
  // The program ignores these for itself; a command must not inherit that.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction oldPipe {
  }, oldFileSize{};
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &oldPipe), 0);
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &oldFileSize), 0);
  RecordingConsole console(record);
  RunCommand("Copy a b", CommandHost{console, env.get()});
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGXFSZ, &oldFileSize, nullptr);

  const std::string signals = ReadBytes(record + ".signals");
  const auto at = signals.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << signals;
  const unsigned long long ignored = std::stoull(signals.substr(at + 7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << signals;
  EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << signals;
}

}  // namespace
}  // namespace yg
