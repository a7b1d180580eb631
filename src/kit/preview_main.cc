/*
 * Runs the preview on the arguments after the program's name; its result becomes the exit status.
 */
#include <span>

#include "kit/preview_command.h"

int main(int argc, char** argv) {
  return yg::RunPreviewCommand(std::span<const char* const>(argv + 1, argv + argc));
}
