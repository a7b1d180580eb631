#include "app/setup_dialog.h"

#include <string_view>

#include "app/banner.h"
#include "board/config_file.h"
#include "keyboard/keyboard.h"
#include "runtime/run_end.h"

namespace yg {
namespace {

constexpr std::string_view kInputBar = "                                                  ";
static_assert(kInputBar.size() == 50);

constexpr std::int16_t kYes = 121;  // y
constexpr std::int16_t kNo = 110;   // n

// One question: its text, a white-on-blue bar below it, and the entry on the bar.
TempText Ask(AppContext& ctx, std::string_view question, int barRow) {
  Screen& screen = ctx.screen;
  screen.SetColour(colour::kWhite, colour::kBlack);
  screen.PrintLine(question);
  screen.SetColour(colour::kWhite, colour::kBlue);
  screen.PrintLine(kInputBar);
  screen.LocateCursor(barRow, 1);
  return ctx.keyboard.InputLine();
}

}  // namespace

void RunSetup(AppContext& ctx) {
  Screen& screen = ctx.screen;
  screen.ClearScreen();
  Banner(screen, kSetupTitle);
  screen.PrintLine("");

  ScreenConfig config;
  // The bars stand on rows 6 and 9 of the layout above.
  config.ansiPath = Ask(ctx, "Path to ANSI Files (ie C:\\Ansi\\): ", 6);
  screen.PrintLine("");
  config.outputFile = Ask(ctx, "Output Ansi File (ie C:\\Telegard\\Afiles\\Logon.ans): ", 9);
  screen.PrintLine("");

  screen.SetColour(colour::kRed, colour::kBlack);
  screen.PrintText("Is this all correct? [Y/n]: ");
  // Only a lower-case y or n ends the wait; every other key passes unseen, and
  // keys that have ended end the run without an answer.
  std::int16_t answer = 0;
  try {
    while (answer != kYes && answer != kNo) {
      ctx.keyboard.WaitForKey();
      Text key = ctx.keyboard.PollKey();
      answer = TextLength(key) == 1 ? FirstCharCode(key) : 0;
    }
  } catch (const KeysEnded&) {
    RequestEnd();
  }

  if (answer == kYes) {
    screen.PrintLine("Y");
    WriteConfig(ctx.files, config.ansiPath, config.outputFile);
    screen.PrintLine("");
  } else {
    screen.PrintLine("N");
  }
  RequestEnd();
}

}  // namespace yg
