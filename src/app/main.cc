/*
 * Hands the arguments to RunProgram, whose result becomes the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) {
  return yg::RunProgram(argc, argv);
}
