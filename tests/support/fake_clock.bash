# The tests' own fake clock: libfaketime (package faketime) preloaded into a
# command, so that the program and the kit's commands see the date a test
# gives them. Sourced by at_time, checks.sh and the benchmarks:
#
#   source tests/support/fake_clock.bash
#
# shellcheck shell=bash

# The library exec_at preloads (see find_faketime).
faketime_library=''

# find_faketime: sets faketime_library to the libfaketime.so.1 of the host's
# own architecture, that of the shell running this. A machine may hold it for
# several architectures (multiarch); only the host's loads into the host's
# programs. Fails when there is none.
find_faketime() {
  find_faketime_for "$BASH"
}
# find_faketime_for PROGRAM: the same for PROGRAM's architecture (a program of
# another one, run by an emulator): the library whose ELF class and byte order
# (bytes 4 and 5) and machine (bytes 18 and 19) are PROGRAM's. (No subshell: a
# signal to a shell in a command substitution can leave it spinning, and the
# tests kill runs at random moments.)
find_faketime_for() {
  local lib
  for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib64/faketime/libfaketime.so.1 \
    /usr/lib/faketime/libfaketime.so.1; do
    if [[ -f $lib ]] && cmp -s -i 4:4 -n 2 -- "$1" "$lib" && cmp -s -i 18:18 -n 2 -- "$1" "$lib"; then
      faketime_library=$lib
      return 0
    fi
  done
  return 1
}

# own_shm_as_root SCRIPT [ARG...]: as root, starts SCRIPT again in place of
# this shell, with a /dev/shm of its own (a tmpfs in a mount namespace of its
# own); does nothing when that is done already, when not root, or without
# unshare. libfaketime names its clock there after the pid of the process that
# loads it, and fails a start on a name of its pid that a killed process left,
# unless the start may remove it first (a run as nobody may not remove root's),
# or goes on without the shared clock. Killed runs of another suite on the
# machine leave theirs outside, and this script's own stay inside.
own_shm_as_root() {
  if [[ $(id -u) == 0 && -z ${YULEGRAM_OWN_SHM:-} ]] && command -v unshare >/dev/null; then
    # shellcheck disable=SC2016 # the inner script expands its own arguments
    exec env YULEGRAM_OWN_SHM=1 unshare --mount --propagation private \
      bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec bash "$@"' own-shm "$@"
  fi
}

# exec_at 'YYYY-MM-DD HH:MM:SS' COMMAND [ARG...]: replaces this shell (its pid
# kept) by COMMAND with its clock started at that time. The command gets a
# shared clock of its own, which its children share: libfaketime names it in
# /dev/shm after the pid of the process that loads it, and a name left there
# by a killed process of that pid would fail the command before it starts. The
# names of this pid can only be such leftovers, so they go first.
exec_at() {
  local when=$1
  shift
  rm -f -- "/dev/shm/faketime_shm_$BASHPID" "/dev/shm/sem.faketime_sem_$BASHPID" 2>/dev/null
  unset FAKETIME_SHARED
  LD_PRELOAD=$faketime_library${LD_PRELOAD:+:$LD_PRELOAD} FAKETIME="@$when" exec "$@"
}
