#include "app/banner.h"

namespace yg {

namespace {
constexpr std::string_view kName = "Yulegram v4.1";
constexpr std::string_view kDate = "\xFA November 30 1992 \xFA ";
// The maker's notice: exactly 27 characters.
constexpr std::string_view kNotice = "(c) The Yulegram developers";
constexpr std::string_view kTagLine = "For use with the Telegard Bulletin Board System";
static_assert(kNotice.size() == 27);
}  // namespace

void Banner(Screen& screen, std::string_view title) {
  screen.SetColour(14, 0);
  screen.PrintText(kName);
  screen.SetColour(4, 0);
  screen.PrintText(kDate);
  screen.SetColour(15, 0);
  screen.PrintLine(title);
  screen.SetColour(11, 0);
  screen.PrintLine(kNotice);
  screen.SetColour(9, 0);
  screen.PrintLine(kTagLine);
}

}  // namespace yg
