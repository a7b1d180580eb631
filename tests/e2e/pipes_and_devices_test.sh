#!/bin/bash
# YULCFG.DAT (read, or written by setup), a greeting or the logon screen that
# is a pipe or a device: the run must neither wait for the other end of a pipe
# nor read or write without end. Each is refused and reported, and the run
# ends with status 0.
# Usage: pipes_and_devices_test.sh <yulegram binary>, run in a folder for its scratch files
set -u
yulegram=$1
ls /usr/lib/*/faketime/libfaketime.so.1 >/dev/null 2>&1 || { echo "no libfaketime"; exit 77; }
at_time=$(cd "$(dirname "$0")/../support" && pwd)/at_time
work=$(mktemp -d -p "$PWD" special-files-XXXXXX)
trap '[[ $BASHPID == "$$" ]] && rm -rf "$work"' EXIT
failures=0

# A board whose file $1 is replaced by $2 ("fifo" or a device); the run must end
# within a generous bound and print $3.
check() {
  local board=$work/$RANDOM$RANDOM
  mkdir -p "$board/ansi"
  echo "screen" >"$board/ansi/greet3.ans"
  echo "old" >"$board/logon.ans"
  printf 'ansi/\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
  rm -f "$board/$1"
  if [[ $2 == fifo ]]; then mkfifo "$board/$1"; else ln -s "$2" "$board/$1"; fi
  (cd "$board" && "$at_time" "1992-12-01 10:00:00" \
    timeout -s KILL 10 "$yulegram" ansi </dev/null >"$board/out" 2>&1)
  local status=$?
  [[ $status == 0 ]] || { echo "FAIL $1 as $2: exit status $status"; failures=$((failures + 1)); }
  grep -qF "$3" "$board/out" ||
    { echo "FAIL $1 as $2: no '$3' in: $(tr '\r' ' ' <"$board/out")"; failures=$((failures + 1)); }
}

check YULCFG.DAT fifo "Path/File access error in module RERE"
check YULCFG.DAT /dev/zero "Path/File access error in module RERE"
check ansi/greet3.ans fifo "Cannot copy ansi/greet3.ans: Not a regular file"
check ansi/greet3.ans /dev/zero "Cannot copy ansi/greet3.ans: Not a regular file"
check logon.ans fifo "Cannot copy to logon.ans: Not a regular file"
check logon.ans /dev/null "Cannot copy to logon.ans: Not a regular file"

# Setup writes YULCFG.DAT: a pipe there would hold the open until a reader came.
setup=$work/setup
mkdir -p "$setup"
mkfifo "$setup/YULCFG.DAT"
printf 'ansi/\r\nlogon.ans\r\ny' >"$work/keys"
(cd "$setup" && timeout -s KILL 10 "$yulegram" setup <"$work/keys" >"$setup/out" 2>&1)
status=$?
[[ $status == 0 ]] || { echo "FAIL setup to a pipe: exit status $status"; failures=$((failures + 1)); }
grep -qF "Path/File access error in module RERE" "$setup/out" ||
  { echo "FAIL setup to a pipe: $(tr '\r' ' ' <"$setup/out")"; failures=$((failures + 1)); }
[[ -p $setup/YULCFG.DAT ]] || { echo "FAIL setup to a pipe: the pipe is gone"; failures=$((failures + 1)); }

[[ $failures == 0 ]] && echo "all cases passed"
exit $((failures > 0))
