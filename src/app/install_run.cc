#include "app/install_run.h"

#include "app/banner.h"
#include "app/config_file.h"
#include "runtime/run_end.h"

namespace yg {

const std::array<GreetingDay, 27> kGreetingSchedule{
    GreetingDay{"11-29-1992", "greet1.ans "}, GreetingDay{"11-30-1992", "greet2.ans "},
    GreetingDay{"12-01-1992", "greet3.ans "}, GreetingDay{"12-02-1992", "greet4.ans "},
    GreetingDay{"12-03-1992", "greet5.ans "}, GreetingDay{"12-04-1992", "greet6.ans "},
    GreetingDay{"12-05-1992", "greet7.ans "}, GreetingDay{"12-06-1992", "greet1.ans "},
    GreetingDay{"12-07-1992", "greet2.ans "}, GreetingDay{"12-08-1992", "greet3.ans "},
    GreetingDay{"12-09-1992", "greet4.ans "}, GreetingDay{"12-10-1992", "greet5.ans "},
    GreetingDay{"12-11-1992", "greet6.ans "}, GreetingDay{"12-12-1992", "greet7.ans "},
    GreetingDay{"12-13-1992", "greet1.ans "}, GreetingDay{"12-14-1992", "greet2.ans "},
    GreetingDay{"12-15-1992", "greet3.ans "}, GreetingDay{"12-16-1992", "greet4.ans "},
    GreetingDay{"12-17-1992", "greet5.ans "}, GreetingDay{"12-18-1992", "greet6.ans "},
    GreetingDay{"12-19-1992", "greet7.ans "}, GreetingDay{"12-20-1992", "greet1.ans "},
    GreetingDay{"12-21-1992", "greet2.ans "}, GreetingDay{"12-22-1992", "greet3.ans "},
    GreetingDay{"12-23-1992", "greet4.ans "}, GreetingDay{"12-24-1992", "greet5.ans "},
    GreetingDay{"12-25-1992", "greet6.ans "},
};

namespace {

void ProgressLabel(Screen& screen, std::string_view label) {
  screen.SetColour(colour::kYellow, colour::kBlack);
  screen.PrintText(label);
  screen.SetColour(colour::kWhite, colour::kBlack);
}

void Dots(Screen& screen, int count) {
  for (int i = 0; i < count; ++i) screen.PrintText(".");
}

}  // namespace

void RunInstall(AppContext& ctx) {
  Screen& screen = ctx.screen;
  screen.ClearScreen();
  Banner(screen, kInstallTitle);
  screen.PrintLine("");

  // The dots come as the steps happen, so a failure leaves the line cut short.
  ScreenConfig config;
  ProgressLabel(screen, "Reading Configuration File ");
  screen.PrintText(".");
  OpenConfigForReading(ctx.files);
  screen.PrintText(".");
  config.ansiPath = ReadConfigLine(ctx.files, ctx.texts);
  screen.PrintText(".");
  config.outputFile = ReadConfigLine(ctx.files, ctx.texts);
  screen.PrintText(".");
  CloseConfig(ctx.files);
  screen.PrintLine(" Complete");

  ProgressLabel(screen, "Checking Date ");
  Dots(screen, 4);
  screen.PrintLine(" Complete");
  ProgressLabel(screen, "Selecting Screen ");
  Dots(screen, 3);
  screen.PrintLine(" Complete");

  screen.SetColour(colour::kYellow, colour::kBlack);
  screen.PrintText(kCopyingFrom);
  screen.PrintText(config.ansiPath);
  screen.PrintText(kCopyingTo);
  screen.PrintText(config.outputFile);
  screen.PrintLine(kCopyingEnd);
  screen.SetColour(colour::kWhite, colour::kBlack);

  for (const GreetingDay& day : kGreetingSchedule) {
    Text today = ctx.host.DateText(ctx.texts, std::source_location::current());
    if (!TextEquals(today, day.date)) continue;
    Text command = JoinText(
        ctx.texts,
        JoinText(ctx.texts, JoinText(ctx.texts, kCopyWord, config.ansiPath), day.screenFile),
        config.outputFile);
    ctx.host.RunCommand(command, std::source_location::current());
  }

  screen.SetColour(colour::kYellow, colour::kBlack);
  screen.PrintLine(kCopyCompleteLine);
  screen.PrintLine("");
  RequestEnd();
}

}  // namespace yg
