#!/bin/bash
# YULCFG.DAT (read, or written by setup), a greeting or the logon screen that
# is a pipe or a device: the run must neither wait for the other end of a pipe
# nor read or write without end. Each is refused and reported, and the run
# ends with status 0.
# Usage: pipes_and_devices_test.sh <yulegram binary>
set -u
yulegram=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
need mkfifo timeout
need_fake_clock

# A board whose file $1 is replaced by $2 ("fifo" or a device); the run must end
# within a generous bound and print $3.
check() {
  local board
  board=$(mktemp -d -p "$scratch" board-XXXXXX)
  mkdir -p "$board/ansi"
  echo "screen" >"$board/ansi/greet3.ans"
  echo "old" >"$board/logon.ans"
  printf 'ansi/\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
  rm -f "$board/$1"
  if [[ $2 == fifo ]]; then mkfifo "$board/$1"; else ln -s "$2" "$board/$1"; fi
  (cd "$board" && "$at_time" "1992-12-01 10:00:00" \
    timeout -s KILL 10 "$yulegram" ansi </dev/null >"$board/out" 2>&1)
  local status=$?
  [[ $status == 0 ]] || fail "$1 as $2: exit status $status"
  grep -qF "$3" "$board/out" || fail "$1 as $2: no '$3' in: $(tr '\r' ' ' <"$board/out")"
}

check YULCFG.DAT fifo "Path/File access error in module RERE"
check YULCFG.DAT /dev/zero "Path/File access error in module RERE"
check ansi/greet3.ans fifo "Cannot copy ansi/greet3.ans: Not a regular file"
check ansi/greet3.ans /dev/zero "Cannot copy ansi/greet3.ans: Not a regular file"
check logon.ans fifo "Cannot copy to logon.ans: Not a regular file"
check logon.ans /dev/null "Cannot copy to logon.ans: Not a regular file"

# Setup writes YULCFG.DAT: a pipe there would hold the open until a reader came.
setup=$scratch/setup
mkdir -p "$setup"
mkfifo "$setup/YULCFG.DAT"
printf 'ansi/\r\nlogon.ans\r\ny' >"$scratch/keys"
(cd "$setup" && timeout -s KILL 10 "$yulegram" setup <"$scratch/keys" >"$setup/out" 2>&1)
status=$?
[[ $status == 0 ]] || fail "setup to a pipe: exit status $status"
grep -qF "Path/File access error in module RERE" "$setup/out" ||
  fail "setup to a pipe: $(tr '\r' ' ' <"$setup/out")"
[[ -p $setup/YULCFG.DAT ]] || fail "setup to a pipe: the pipe is gone"

finish pipes_and_devices
