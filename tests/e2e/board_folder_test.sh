#!/bin/bash
# The install run as a board operator's cron job meets it: the job's user does
# not own the board folder, or shares a sticky one, and the disk is full or a
# file-size limit is set. The old logon screen must survive every failure.
# Usage: board_folder_test.sh <yulegram binary>, run in a folder for its scratch files
set -u
yulegram=$1
[[ $(id -u) == 0 ]] || { echo "needs root to change users and mount"; exit 77; }
for tool in setpriv prlimit; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
ls /usr/lib/*/faketime/libfaketime.so.1 >/dev/null 2>&1 || { echo "no libfaketime"; exit 77; }
at_time=$(cd "$(dirname "$0")/../support" && pwd)/at_time
id 65534 >/dev/null 2>&1 || { echo "no user 65534"; exit 77; }

work=$(mktemp -d -p "$PWD" board-folder-XXXXXX)
chmod 755 "$work"
mounts=()
cleanup() {
  [[ $BASHPID == "$$" ]] || return
  for m in "${mounts[@]}"; do umount -l "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

fail() {
  echo "FAIL $case: $*"
  failures=$((failures + 1))
}

# A board in $work/$1: ansi/greet3.ans (the screen of 1 December 1992), a
# logon screen and the configuration, all owned by root.
make_board() {
  board=$work/$1
  mkdir -p "$board/ansi"
  head -c 40000 /dev/urandom >"$board/ansi/greet3.ans"
  head -c 3000 /dev/urandom >"$board/old.bytes"
  cp "$board/old.bytes" "$board/logon.ans"
  printf 'ansi/\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
  chmod 755 "$board" "$board/ansi"
  chmod 644 "$board/ansi/greet3.ans" "$board/YULCFG.DAT" "$board/old.bytes"
}

# Runs the install run in the board as user 65534, with any prlimit options.
run_as_job_user() {
  (cd "$board" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    prlimit "$@" -- "$at_time" "1992-12-01 10:00:00" \
    "$yulegram" ansi </dev/null >"$work/$case.out" 2>&1)
  status=$?
  [[ $status == 0 ]] || fail "exit status $status"
}

expect_logon() {
  cmp -s "$board/logon.ans" "$1" || fail "logon.ans is not $1 ($(stat -c %s "$board/logon.ans") bytes)"
}

expect_report() {
  grep -qF "$1" "$work/$case.out" || fail "no '$1' in: $(tr '\r' ' ' <"$work/$case.out")"
}

expect_only() {
  local listing
  listing=$(ls -A "$board" | tr '\n' ' ')
  [[ $listing == "$1" ]] || fail "folder holds: $listing"
}

case="file-size limit in a folder not the user's"
make_board limit
chown 65534:65534 "$board/logon.ans"
run_as_job_user --fsize=1024:1024
expect_logon "$board/old.bytes"
expect_report "Cannot copy to logon.ans: File too large"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

case="full disk in a folder not the user's"
mkdir -p "$work/full"
if mount -t tmpfs -o size=128k tmpfs "$work/full"; then
  mounts+=("$work/full")
  make_board full
  chown 65534:65534 "$board/logon.ans"
  # Leaves less room than the new screen needs.
  head -c 70000 /dev/zero >"$board/filler" 2>/dev/null
  run_as_job_user
  expect_logon "$board/old.bytes"
  expect_report "Cannot copy to logon.ans: No space left on device"
  expect_only "YULCFG.DAT ansi filler logon.ans old.bytes "
  rm "$board/filler"
  run_as_job_user
  expect_logon "$board/ansi/greet3.ans"
  expect_report "1 file copied"
  [[ $(stat -c %U "$board/logon.ans") == nobody ]] || fail "owner changed"
else
  echo "SKIP $case: mounting a tmpfs is not permitted"
fi

case="shared sticky folder"
make_board sticky
chmod 1777 "$board"
chmod 666 "$board/logon.ans"
run_as_job_user
expect_logon "$board/ansi/greet3.ans"
expect_report "1 file copied"
[[ $(stat -c %U:%a "$board/logon.ans") == root:666 ]] || fail "owner or mode changed"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

case="shared sticky folder with a file-size limit"
make_board sticky-limit
chmod 1777 "$board"
chmod 666 "$board/logon.ans"
run_as_job_user --fsize=1024:1024
expect_logon "$board/old.bytes"
expect_report "Cannot copy to logon.ans:"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

[[ $failures == 0 ]] && echo "all cases passed"
exit $((failures > 0))
