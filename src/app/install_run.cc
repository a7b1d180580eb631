/*
 * Carries out the install run from top to bottom: it reads the two configuration lines in their
 * stored order, shows what will be copied, then walks the schedule and hands the host a copy
 * command for a row whose date is today's. On other days no command runs, yet the closing lines
 * are the same. It ends through RequestEnd and never returns to its caller.
 */
#include "app/install_run.h"

#include "app/banner.h"
#include "board/config_file.h"
#include "board/copy_words.h"
#include "board/greeting_schedule.h"
#include "runtime/run_end.h"

namespace yg {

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

  // These two lines are display only; the date is compared in the loop below.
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
