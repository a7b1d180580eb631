#!/bin/bash
# A logon screen written where it stands (its folder is root's, the screen the
# board user's, who runs the copy) and the run's process group killed with
# SIGKILL at random moments, as systemd does when a stop times out and as the
# OOM killer does: after each kill the next command of the board, the program
# or a kit command, finds what the killed run left and puts the old bytes back,
# so that a reader then finds the logon screen byte for byte the old one or the
# new one. Then the board user's copy is not stopped by a lock that a third
# user takes on the logon screen, which needs only a read handle.
# Usage: killed_in_place_test.sh <yulegram binary> <yulegram-season binary>
set -u
set -m  # each run in a process group of its own
yulegram=$1
season=$2
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
[[ $(id -u) == 0 ]] || { echo "SKIP: needs root to change users"; exit 77; }
need setpriv flock cmp pgrep
need_fake_clock
id 65534 >/dev/null 2>&1 || { echo "SKIP: no user 65534"; exit 77; }
chmod 755 "$scratch"

board_user=(--reuid=65534 --regid=65534 --clear-groups)
third_user=(--reuid=65533 --regid=65533 --clear-groups)

# The board's folder is its user's, the logon screen's folder root's: a
# temporary cannot go beside the screen, which is written in place.
board=$scratch/board
mkdir -p "$board/ansi" "$board/afiles" "$scratch/tmp"
head -c 12000000 /dev/urandom >"$board/ansi/greet3.ans"
head -c 10000000 /dev/urandom >"$scratch/old.bytes"
printf 'ansi/\r\nafiles/logon.ans\r\n' >"$board/YULCFG.DAT"
cp "$scratch/old.bytes" "$board/afiles/logon.ans"
chown 65534:65534 "$board" "$board/afiles/logon.ans" "$scratch/tmp"
chmod 644 "$board/afiles/logon.ans" "$board/ansi/greet3.ans" "$board/YULCFG.DAT"
export TMPDIR=$scratch/tmp

# as_board_user COMMAND...: in the board, as its user, on 1 December 1992.
as_board_user() {
  (cd "$board" && exec setpriv "${board_user[@]}" -- "$at_time" "1992-12-01 10:00:00" "$@" \
    </dev/null)
}

# Sleeps a random time from $1 to $2 microseconds, then kills the group of $3
# with SIGKILL and waits until nothing of the group runs.
kill_later() {
  local delay
  printf -v delay '0.%06d' $(($1 + (RANDOM * 32768 + RANDOM) % ($2 - $1)))
  nap "$delay"
  kill -s KILL -- "-$3" 2>/dev/null
  wait "$3" 2>/dev/null
  group_gone "$3" || fail "run $4: still running 10 s after SIGKILL"
}

# Unkilled, the run writes the new screen in place: the file keeps its inode.
# Its time sets when the kills come: from the middle of the run, where the
# copy starts, to just past its end.
inode=$(stat -c %i "$board/afiles/logon.ans")
started=${EPOCHREALTIME/./}
as_board_user "$yulegram" ansi >"$scratch/unkilled.out" 2>&1
took=$((${EPOCHREALTIME/./} - started))
early=$((took * 2 / 5))
late=$((took * 11 / 10))
cmp -s "$board/afiles/logon.ans" "$board/ansi/greet3.ans" ||
  fail "an unkilled copy did not copy: $(tr '\r' ' ' <"$scratch/unkilled.out")"
[[ $(stat -c %i "$board/afiles/logon.ans") == "$inode" ]] || fail "the copy did not write in place"

# next_command N: the next command of the board after the Nth kill, in turn
# the program and the kit's season's end (on a day it has nothing to do), run
# by the board user or by root, who takes the board user's rights first.
next_command() {
  local command=("$yulegram")
  (($1 % 2 == 0)) || command=("$season" --log "$TMPDIR/season.log" restore)
  if (($1 / 2 % 2 == 0)); then
    as_board_user "${command[@]}"
  else
    (cd "$board" && exec "$at_time" "1992-12-01 10:00:00" "${command[@]}" </dev/null)
  fi
}

torn=0 old=0 new=0 journals=0 runs=0
start=$SECONDS
while ((runs < 300 && SECONDS - start < 25)); do
  runs=$((runs + 1))
  cp "$scratch/old.bytes" "$board/afiles/logon.ans"
  as_board_user "$yulegram" ansi >/dev/null 2>&1 &
  kill_later "$early" "$late" $! "$runs"
  left=("$board"/.yulegram-journal-*)
  if [[ -e ${left[0]} ]]; then
    journals=$((journals + 1))
    [[ ${#left[@]} == 1 && $(stat -c %a:%u "${left[0]}") == 600:65534 ]] ||
      fail "run $runs left: $(stat -c '%n %a %u' "${left[@]}")"
  fi
  next_command "$runs" >"$scratch/next.out" 2>&1
  grep -q 'keeps the old bytes' "$scratch/next.out" && fail "run $runs: the next command said: $(cat "$scratch/next.out")"
  if cmp -s "$board/afiles/logon.ans" "$scratch/old.bytes"; then
    old=$((old + 1))
  elif cmp -s "$board/afiles/logon.ans" "$board/ansi/greet3.ans"; then
    new=$((new + 1))
  else
    torn=$((torn + 1))
  fi
  [[ $(listing "$board") =~ ^(\.yulegram\.lock )?"YULCFG.DAT afiles ansi "$ ]] ||
    fail "run $runs: the board holds $(listing "$board")"
done
((torn == 0)) || fail "$torn of $runs runs killed while writing in place left the logon screen torn"
# Else the kills came too early or too late to test anything.
((journals > 0)) || fail "none of $runs kills came while a journal was there"

# A third user who may only read the logon screen holds a lock on it, shared
# or exclusive (flock needs only a read handle): the board user's copy is
# done while it holds it.
for mode in -s -x; do
  cp "$scratch/old.bytes" "$board/afiles/logon.ans"
  (cd "$board" && exec setpriv "${third_user[@]}" -- flock "$mode" afiles/logon.ans sleep 60) &
  holder=$!
  for ((tries = 0; tries < 1000; tries++)); do
    flock -n -x "$board/afiles/logon.ans" true || break
    nap 0.01
  done
  as_board_user "$yulegram" ansi >"$scratch/locked.out" 2>&1
  kill -- "-$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  cmp -s "$board/afiles/logon.ans" "$board/ansi/greet3.ans" ||
    fail "a third user's flock $mode stopped the copy: $(grep -ao $'Cannot[^\r]*' "$scratch/locked.out")"
done

echo "$runs runs killed ($journals with their journal there): $old left the old screen, $new the new one, $torn a torn one; unkilled, one takes $took us"
finish killed_in_place
