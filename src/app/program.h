// The program's main routine: services up, banner, dispatch, and the one place
// where every end of a run arrives.
#pragma once

namespace yg {

int RunProgram(int argc, char** argv);

}  // namespace yg
