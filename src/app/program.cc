#include "app/program.h"

#include <unistd.h>

#include <span>

#include "app/banner.h"
#include "app/command_tail.h"
#include "console/screen.h"
#include "host/run_end.h"
#include "text/text.h"

namespace yg {

int RunProgram(int argc, char** argv) {
  TextStore texts;
  Screen screen;
  screen.OpenScreen(1, 1, true);
  screen.ClearScreen();
  Banner(screen, kInstallTitle);
  Text tail = CommandTail(texts, std::span<const char* const>(argv + 1, argv + argc));
  (void)tail;
  std::string out = screen.TakeRedirectedBytes();
  ssize_t written = write(1, out.data(), out.size());
  (void)written;
  return 0;
}

}  // namespace yg
