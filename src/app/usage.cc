#include "app/usage.h"

namespace yg {

void ShowUsage(Screen& screen) {
  // The banner's light blue is still in force for the two empty rows.
  screen.PrintLine("");
  screen.PrintLine("");
  screen.SetColour(colour::kLightGrey, colour::kBlack);
  screen.PrintLine("Syntax: Yulegram <Function>");
  screen.PrintLine("");
  screen.PrintLine("Functions:");
  screen.PrintLine("Ansi - Selects and Copies ANSI Screen");
  screen.PrintLine("Setup - Sets up and configures Ringwell");
}

}  // namespace yg
