/*
 * Passes the arguments after the program's name to the daily command.
 */
#include <span>

#include "kit/log_command.h"

int main(int argc, char** argv) {
  return yg::RunLogCommand(std::span<const char* const>(argv + 1, argv + argc));
}
