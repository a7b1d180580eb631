#include "system/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace yg {
namespace {

// Where the steps and the handlers of a child leave their marks.
int Marks = -1;
void Mark(char mark) {
  (void)::write(Marks, &mark, 1);
}
void MarkTemporary() {
  Mark('T');
}
void MarkTerminal() {
  Mark('G');
}
void MarkAndReturn(int) {
  Mark('H');
}

struct ChildEnd {
  int status = 0;
  std::string marks;
};

// Runs body in a child (its return value is the exit status) and collects the
// marks it left.
ChildEnd InChild(const std::function<int()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Marks = fds[1];
    const rlimit noCore{0, 0};  // the crash signals end it without a core file
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::_exit(body());
  }
  ::close(fds[1]);
  ChildEnd end;
  ::waitpid(pid, &end.status, 0);
  char buffer[64];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    end.marks.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  return end;
}

std::string Described(int status) {
  if (WIFSIGNALED(status)) return std::string("ended by ") + ::strsignal(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool EndedBy(const ChildEnd& end, int sig) {
  return WIFSIGNALED(end.status) && WTERMSIG(end.status) == sig;
}

TEST(EndSignals, TheTemporaryGoesThenTheTerminalThenTheSignalEndsTheRun) {
  for (const EndSignal& end : kEndSignals) {
    const int sig = end.number;
    // Set in the other order than they run.
    const ChildEnd both = InChild([sig] {
      ::signal(sig, SIG_DFL);
      SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
      SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
      ::raise(sig);
      return 0;
    });
    EXPECT_TRUE(EndedBy(both, sig)) << ::strsignal(sig) << ": " << Described(both.status);
    EXPECT_EQ(both.marks, "TG") << ::strsignal(sig);

    // A step that is not set is skipped.
    const ChildEnd one = InChild([sig] {
      ::signal(sig, SIG_DFL);
      SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
      ::raise(sig);
      return 0;
    });
    EXPECT_TRUE(EndedBy(one, sig)) << ::strsignal(sig) << ": " << Described(one.status);
    EXPECT_EQ(one.marks, "G") << ::strsignal(sig);
  }
}

TEST(EndSignals, ASignalIgnoredWhenTheStepsAreSetStaysIgnored) {
  for (const EndSignal& end : kEndSignals) {
    const int sig = end.number;
    const ChildEnd child = InChild([sig] {
      ::signal(sig, SIG_IGN);  // as SIGHUP under nohup
      SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
      SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
      ::raise(sig);
      struct sigaction now {};
      ::sigaction(sig, nullptr, &now);
      return now.sa_handler == SIG_IGN ? 0 : 3;
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << ::strsignal(sig) << ": " << Described(child.status);
    EXPECT_EQ(child.marks, "") << ::strsignal(sig);
  }
}

// The disposition found is what ends the run: a handler of the program's own
// runs after the steps. Each step runs once, so a second end signal finds
// nothing more to do.
TEST(EndSignals, AHandlerFoundBeforeRunsAfterTheStepsAndEachStepRunsOnce) {
  const ChildEnd child = InChild([] {
    ::signal(SIGTERM, &MarkAndReturn);
    ::signal(SIGINT, SIG_DFL);
    SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
    SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
    ::raise(SIGTERM);
    Mark('|');
    ::raise(SIGINT);
    return 0;
  });
  EXPECT_TRUE(EndedBy(child, SIGINT)) << Described(child.status);
  EXPECT_EQ(child.marks, "TGH|");
}

// A signal put back to its default after the take-over (as a forked child may
// put the keyboard's) is taken again: the temporary armed next must still be
// removed on it.
TEST(EndSignals, ASignalPutBackToItsDefaultIsTakenAgainByTheNextStep) {
  const ChildEnd child = InChild([] {
    SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
    ::signal(SIGINT, SIG_DFL);
    SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
    ::raise(SIGINT);
    return 0;
  });
  EXPECT_TRUE(EndedBy(child, SIGINT)) << Described(child.status);
  EXPECT_EQ(child.marks, "TG");
}

// A forked child (a kit's recovery as the board user) inherits the handler and the steps:
// it runs only the steps it set itself, never its parent's.
TEST(EndSignals, AForkedChildRunsNoneOfItsParentsSteps) {
  const auto endedBySigterm = [](const std::function<void()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      child();
      ::raise(SIGTERM);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
  };
  const ChildEnd parent = InChild([&] {
    ::signal(SIGTERM, SIG_DFL);
    SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
    SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
    if (!endedBySigterm([] {})) return 3;
    Mark('|');
    if (!endedBySigterm([] { SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary); })) return 4;
    Mark('|');
    // With its own last step cleared, the child has the dispositions found.
    if (!endedBySigterm([] {
          SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
          ClearEndStep(EndStep::kRemoveTemporary);
          struct sigaction now {};
          ::sigaction(SIGTERM, nullptr, &now);
          if (now.sa_handler != SIG_DFL) Mark('!');
        })) {
      return 5;
    }
    Mark('|');
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_TRUE(EndedBy(parent, SIGTERM)) << Described(parent.status);
  EXPECT_EQ(parent.marks, "|T||TG") << "the child's own step alone, then the parent's two";
}

TEST(EndSignals, WithTheLastStepClearedTheDispositionsFoundComeBack) {
  const ChildEnd child = InChild([] {
    for (const EndSignal& end : kEndSignals) ::signal(end.number, SIG_DFL);
    ::signal(SIGTERM, &MarkAndReturn);
    const auto dispositionsFound = [] {
      for (const EndSignal& end : kEndSignals) {
        struct sigaction now {};
        ::sigaction(end.number, nullptr, &now);
        const auto found = end.number == SIGTERM ? &MarkAndReturn : SIG_DFL;
        if (now.sa_handler != found) return false;
      }
      return true;
    };
    SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
    SetEndStep(EndStep::kGiveBackTerminal, &MarkTerminal);
    ClearEndStep(EndStep::kRemoveTemporary);
    if (dispositionsFound()) return 3;  // one step is left: still taken
    ClearEndStep(EndStep::kGiveBackTerminal);
    if (!dispositionsFound()) return 4;
    ::raise(SIGTERM);  // the handler found, and no step
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << Described(child.status);
  EXPECT_EQ(child.marks, "H");
}

TEST(EndSignals, HeldSignalsFromOutsideWaitForTheRelease) {
  for (const EndSignal& end : kEndSignals) {
    if (end.cause != EndCause::kOutside) continue;
    const int sig = end.number;
    const ChildEnd child = InChild([sig] {
      ::signal(sig, SIG_DFL);
      {
        EndSignalsHeld held;
        ::raise(sig);
        Mark('|');  // still here: held back
        SetEndStep(EndStep::kRemoveTemporary, &MarkTemporary);
      }
      return 0;
    });
    EXPECT_TRUE(EndedBy(child, sig)) << ::strsignal(sig) << ": " << Described(child.status);
    EXPECT_EQ(child.marks, "|T") << ::strsignal(sig);
  }
}

}  // namespace
}  // namespace yg
