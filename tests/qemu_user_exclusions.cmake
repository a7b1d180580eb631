# The unit tests that qemu-user cannot run, each with its reason. A cross
# build's ctest reads this file and leaves them out (Disabled); everywhere else,
# in the native builds and in a build on the board itself, they run.
set(yg_not_under_qemu
  "RunCommand.InterpreterThatCannotStart: qemu-user runs posix_spawn's vfork child as a plain fork, so a failed exec there never reaches the parent and the spawn returns 0"
  "ConsoleOnAPty.KeysTypedWhileTheCursorIsAskedForReachTheEntry: qemu-user's TIOCGSID (tcgetsid) answers without writing the session, so the pty is not taken for the console and its keys are never read as keys"
  "TerminalOnAPty.TheNextOutputGoesWhereTheCommandLeftTheCursor: qemu-user's TIOCGSID (tcgetsid) answers without writing the session, so standard output is not taken for the console and what a command printed there is not followed"
)
foreach(entry IN LISTS yg_not_under_qemu)
  string(REGEX REPLACE ":.*" "" name "${entry}")
  set_tests_properties(${name} PROPERTIES DISABLED TRUE)
endforeach()
