/*
 * Passes the arguments after the program's name to the season command.
 */
#include <span>

#include "kit/season_command.h"

int main(int argc, char** argv) {
  return yg::RunSeasonCommand(std::span<const char* const>(argv + 1, argv + argc));
}
