/*
 * Prints the title block piece by piece, setting the colour before each. The name and date go out
 * without a line end, so the caller's title finishes their row.
 */
#include "app/banner.h"

namespace yg {

namespace {
constexpr std::string_view kName = "Yulegram v4.1";
// The blank after each \xFA also ends the escape; a hex digit there would be read as part of it.
constexpr std::string_view kDate = "\xFA November 30 1992 \xFA ";
// The maker's notice: exactly 27 characters.
constexpr std::string_view kNotice = "(c) The Yulegram developers";
constexpr std::string_view kTagLine = "For use with the Telegard Bulletin Board System";
static_assert(kNotice.size() == 27);
}  // namespace

void Banner(Screen& screen, std::string_view title) {
  screen.SetColour(colour::kYellow, colour::kBlack);
  screen.PrintText(kName);
  screen.SetColour(colour::kRed, colour::kBlack);
  screen.PrintText(kDate);
  screen.SetColour(colour::kWhite, colour::kBlack);
  screen.PrintLine(title);
  screen.SetColour(colour::kLightCyan, colour::kBlack);
  screen.PrintLine(kNotice);
  screen.SetColour(colour::kLightBlue, colour::kBlack);
  screen.PrintLine(kTagLine);
}

}  // namespace yg
