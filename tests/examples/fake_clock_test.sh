#!/bin/bash
# The fake clock of yulegram-log --every-year and yulegram-preview: the library
# of the host's own architecture on a machine that holds another one too
# (multiarch), a clear failure when the clock does not take, and the names that
# killed processes leave in /dev/shm cleared, so that they fail no day. Each
# case runs in mount and pid namespaces of its own, with a private /dev/shm.
#
#   fake_clock_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
# shellcheck source=../../examples/yulegram-kit.bash
source "$examples/yulegram-kit.bash"
need unshare setpriv od dd cmp g++
if [[ $(id -u) != 0 ]]; then
  [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]] && { fail "the namespaces need root"; finish "fake clock"; }
  echo "SKIP: the namespaces need root"
  exit 77
fi
kit_find_faketime || { fail "no libfaketime of this machine"; finish "fake clock"; }
host_library=$kit_faketime
chmod 755 "$scratch"
# A library of another architecture where the preview used to look first: the
# host's, marked for arm64 (machine 183), in the first folder of /usr/lib.
foreign=$scratch/foreign.so
cp "$host_library" "$foreign"
printf '\267\000' | dd of="$foreign" bs=1 seek=18 conv=notrunc status=none
first_folder=$(for folder in /usr/lib/*/; do
  [[ $folder != "${host_library%/faketime/*}/" ]] && { echo "${folder%/}"; break; }
done)

# A program that cannot take the fake clock: one linked statically, which the
# dynamic loader never sees. It ends as a day outside the season does.
printf '#include <cstdio>\nint main() { std::printf("Copy Complete\\r\\n"); }\n' >"$scratch/static.cc"
g++ -static -o "$scratch/static-program" "$scratch/static.cc" || fail "cannot build a static program"

# in_namespace SETUP COMMAND...: runs the command as nobody in the board's
# folder, in namespaces of its own after SETUP (a word list): foreign (the
# foreign library in place), no-host (the host's library hidden) and leftovers
# (clock names in /dev/shm for the first 3000 pids, nobody's, as killed runs
# leave them: a clock without its semaphore is the name that fails a start).
in_namespace() {
  local setup=$1
  shift
  # shellcheck disable=SC2016 # the inner script expands its own arguments
  unshare --mount --pid --fork --mount-proc --propagation private bash -c '
    set -e
    setup=$1 foreign=$2 first_folder=$3 host_library=$4 board=$5
    shift 5
    mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    if [[ " $setup " == *" foreign "* ]]; then
      mount -t tmpfs tmpfs "$first_folder"
      mkdir "$first_folder/faketime"
      cp "$foreign" "$first_folder/faketime/libfaketime.so.1"
    fi
    [[ " $setup " == *" no-host "* ]] && mount -t tmpfs tmpfs "${host_library%/*}"
    if [[ " $setup " == *" leftovers "* ]]; then
      for pid in $(seq 1 3000); do
        : >"/dev/shm/faketime_shm_$pid"
      done
      chown 65534:65534 /dev/shm/*
      chmod 600 /dev/shm/*
    fi
    cd "$board"
    exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  ' namespace "$setup" "$foreign" "$first_folder" "$host_library" "$board" "$@"
}
board=$scratch/board
fresh_board() {
  new_board "$board"
  chown -R 65534:65534 "$board"
}
at_time=$source/tests/support/at_time
log_line() { head -n 1 "$scratch/out"; }

# --- the host's library, with another architecture's installed beside it ---------
fresh_board
in_namespace foreign "$examples/yulegram-preview" 1992-12-22 >"$scratch/out" 2>&1
status=$?
{ [[ $status == 0 ]] && grep -qxF "On 1992-12-22 greet3.ans would be copied over logon.ans:" "$scratch/out"; } ||
  fail "multiarch: the preview of 1992-12-22 (status $status) did not show greet3.ans"$'\n'"$(cat "$scratch/out")"
in_namespace foreign "$at_time" "2026-12-22 00:05:00" timeout 120 "$examples/yulegram-log" --every-year >"$scratch/out" 2>&1
status=$?
[[ $status == 0 && $(log_line) == *" (run as 1992-12-22 00:05:0"?"): screen copied: greet3.ans" ]] ||
  fail "multiarch: the daily run of 2026-12-22 (status $status) copied no greet3.ans: $(log_line)"
same "$board/logon.ans" "$board/ansi/greet3.ans" "multiarch: the logon screen is not greet3.ans"

# --- no library of the host's architecture: a clear failure --------------------------
fresh_board
in_namespace "foreign no-host" "$examples/yulegram-preview" 1992-12-22 >"$scratch/out" 2>&1
status=$?
{ [[ $status == 2 ]] && grep -qF "needs libfaketime.so.1 for this machine's architecture" "$scratch/out"; } ||
  fail "only a foreign library: the preview ended with $status: $(cat "$scratch/out")"
in_namespace "foreign no-host" "$examples/yulegram-log" --every-year >"$scratch/out" 2>&1
status=$?
[[ $status == 1 && $(log_line) == *": FAILED: no libfaketime.so.1 for this machine's architecture"* ]] ||
  fail "only a foreign library: the daily run ended with $status: $(log_line)"

# --- a clock that does not take: a program that ignores the library ------------------
fresh_board
YULEGRAM=$scratch/static-program in_namespace - "$examples/yulegram-preview" --every-year 2026-06-01 \
  >"$scratch/out" 2>&1
status=$?
{ [[ $status == 1 ]] && grep -qxF "PROBLEM: the fake clock did not take: $host_library was not started in $scratch/static-program" "$scratch/out"; } ||
  fail "a clock that does not take: the preview ended with $status"$'\n'"$(cat "$scratch/out")"
YULEGRAM=$scratch/static-program in_namespace - "$at_time" "2026-06-01 00:05:00" timeout 120 \
  "$examples/yulegram-log" --every-year >"$scratch/out" 2>&1
status=$?
[[ $status == 1 && $(log_line) == *": FAILED: the fake clock did not take: $host_library was not started in $scratch/static-program" ]] ||
  fail "a clock that does not take: the daily run ended with $status: $(log_line)"

# --- the names that killed processes leave ------------------------------------------
# They do fail a process that loads the library straight away...
in_namespace leftovers env LD_PRELOAD="$host_library" FAKETIME="@1992-12-22 00:05:00" date >"$scratch/out" 2>&1 &&
  fail "the planted names failed nothing: $(cat "$scratch/out")"
# ...but not the daily run nor the preview.
fresh_board
in_namespace leftovers "$at_time" "2026-12-22 00:05:00" timeout 120 "$examples/yulegram-log" --every-year >"$scratch/out" 2>&1
status=$?
[[ $status == 0 && $(log_line) == *": screen copied: greet3.ans" ]] ||
  fail "leftovers in /dev/shm: the daily run ended with $status"$'\n'"$(cat "$scratch/out")"
fresh_board
in_namespace leftovers "$examples/yulegram-preview" --every-year 2026-12-23 >"$scratch/out" 2>&1
status=$?
{ [[ $status == 0 ]] && grep -qxF "On 2026-12-23 (run as 1992-12-23) greet4.ans would be copied over logon.ans:" "$scratch/out"; } ||
  fail "leftovers in /dev/shm: the preview ended with $status"$'\n'"$(cat "$scratch/out")"

finish "fake clock"
