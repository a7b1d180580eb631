#!/bin/bash
# Kills the install run's process group while its copy writes a large logon
# screen, and setup's while it writes YULCFG.DAT, at random moments: no
# temporary file may be left in the folder, and the file is the old one or the
# new one whole. Under SIGKILL no part-written temporary is left where the
# folder takes unnamed temporaries (tmpfs and the usual disk file systems do).
# What SIGKILL does leave goes with the next run, and nothing else does.
# Usage: killed_writes_test.sh <yulegram binary>
set -u
set -m  # each run in a process group of its own, signals not ignored
yulegram=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
need cmp flock pgrep
need_fake_clock

signals=(TERM HUP INT QUIT KILL)

# Sleeps a random time of up to $1 microseconds, then kills the group of $2 with
# $3, and waits until nothing of the group runs: a child that the run started
# can outlive it for a moment. (A child whose parent went can stay a zombie,
# where the machine's first process reaps none.)
kill_later() {
  local delay
  printf -v delay '0.%06d' $((RANDOM * 32768 % $1 + RANDOM % 1000))
  nap "$delay"
  kill -s "$3" -- "-$2" 2>/dev/null
  wait "$2" 2>/dev/null
  group_gone "$2" || fail "$4 killed by SIG$3: still running 10 s later"
}

# A catchable signal leaves no temporary. SIGKILL can still leave one named in
# the instant before its rename, but only then: a complete copy of $4.
no_temporaries() {
  local path name
  for path in "$1"/.*; do
    name=${path##*/}
    [[ -e $path && $name != . && $name != .. ]] || continue
    if [[ $3 == KILL ]] && cmp -s "$1/$name" "$4"; then
      kill_leftovers=$((kill_leftovers + 1))
    else
      fail "$2: left behind: $name ($(stat -c %s "$1/$name") bytes)"
    fi
    rm -f "$1/$name"
  done
}
kill_leftovers=0

board=$scratch/board
mkdir -p "$board/ansi"
head -c 16000000 /dev/urandom >"$board/ansi/greet3.ans"
head -c 3000 /dev/urandom >"$scratch/old.bytes"
printf 'ansi/\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
# Unkilled, the run writes the new screen.
cp "$scratch/old.bytes" "$board/logon.ans"
(cd "$board" && "$at_time" "1992-12-01 10:00:00" \
  "$yulegram" ansi </dev/null >/dev/null 2>&1)
cmp -s "$board/logon.ans" "$board/ansi/greet3.ans" || fail "an unkilled copy did not copy"
for run in $(seq 1 100); do
  sig=${signals[run % ${#signals[@]}]}
  cp "$scratch/old.bytes" "$board/logon.ans"
  (cd "$board" && exec "$at_time" "1992-12-01 10:00:00" \
    "$yulegram" ansi </dev/null >/dev/null 2>&1) &
  kill_later 40000 $! "$sig" "copy (run $run)"
  no_temporaries "$board" "copy killed by SIG$sig (run $run)" "$sig" "$board/ansi/greet3.ans"
  cmp -s "$board/logon.ans" "$scratch/old.bytes" || cmp -s "$board/logon.ans" "$board/ansi/greet3.ans" ||
    fail "copy killed by SIG$sig (run $run): logon.ans is neither the old screen nor the new"
done

setup=$scratch/setup
mkdir -p "$setup"
printf 'old\r\n' >"$scratch/old.cfg"
printf 'new\r\nfile\r\n' >"$scratch/new.cfg"
printf 'new\r\nfile\r\ny' >"$scratch/keys"
(cd "$setup" && "$yulegram" setup <"$scratch/keys" >/dev/null 2>&1)
cmp -s "$setup/YULCFG.DAT" "$scratch/new.cfg" || fail "an unkilled setup did not write"
for run in $(seq 1 300); do
  sig=${signals[run % ${#signals[@]}]}
  cp "$scratch/old.cfg" "$setup/YULCFG.DAT"
  (cd "$setup" && exec "$yulegram" setup <"$scratch/keys" >/dev/null 2>&1) &
  kill_later 3000 $! "$sig" "setup (run $run)"
  no_temporaries "$setup" "setup killed by SIG$sig (run $run)" "$sig" "$scratch/new.cfg"
  cmp -s "$setup/YULCFG.DAT" "$scratch/old.cfg" || cmp -s "$setup/YULCFG.DAT" "$scratch/new.cfg" ||
    fail "setup killed by SIG$sig (run $run): YULCFG.DAT is neither the old file nor the new"
done

# Leftovers of killed runs beside YULCFG.DAT and the logon screen: the next
# run that reads or writes the file removes them, and only them: regular files
# of one link, named as the file's temporaries are (".#", the name, 16
# lowercase hexadecimal digits), the runner's own, that no live run holds
# locked. Names of the old form (a dot, the name, a dot, six letters or
# digits) are an operator's own copies as often as not, and stay.
plant() {
  local folder=$1
  shift
  local name
  for name in "$@"; do printf 'left\r\n' >"$folder/$name"; done
}
leftovers=$scratch/leftovers
mkdir -p "$leftovers/ansi"
printf 'screen\r\n' >"$leftovers/ansi/greet3.ans"
printf 'old\r\n' >"$leftovers/logon.ans"
printf 'ansi/\r\nlogon.ans\r\n' >"$leftovers/YULCFG.DAT"
swept=(.#YULCFG.DAT5a1f0c9e3b7d2486 .#YULCFG.DATa1b2c3d4e5f60718 .#logon.ans00ff00ff00ff00ff)
plant "$leftovers" "${swept[@]}"
# What is not a leftover of these files.
plant "$leftovers" .#YULCFG.DAT5a1f0c9e3b7d248 .#YULCFG.DAT5a1f0c9e3b7d24860 \
  .#YULCFG.DAT5a1f0c9e3b7d248g .#YULCFG.DAT5A1F0C9E3B7D2486 YULCFG.DAT5a1f0c9e3b7d2486 \
  '#YULCFG.DAT5a1f0c9e3b7d2486' .#other.DAT5a1f0c9e3b7d2486 .#YULCFG.DAT1111111111111111 \
  .#YULCFG.DAT2222222222222222
ln "$leftovers/.#YULCFG.DAT2222222222222222" "$leftovers/second-name"
mkdir "$leftovers/.#YULCFG.DAT3333333333333333"
ln -s YULCFG.DAT "$leftovers/.#YULCFG.DAT4444444444444444"
if [[ $(id -u) == 0 ]]; then
  plant "$leftovers" .#YULCFG.DAT6666666666666666
  chown 65534:65534 "$leftovers/.#YULCFG.DAT6666666666666666"
fi
# The old form, and an operator's copies made by hand.
plant "$leftovers" .YULCFG.DAT.XhNH77 .logon.ans.Zz9Aa0 .logon.ans.backup .logon.ans.before \
  .YULCFG.DAT.before
# A live run's temporary: its lock is held, here by this shell.
exec {in_use}<"$leftovers/.#YULCFG.DAT1111111111111111"
flock -x "$in_use"
kept=" $(listing "$leftovers")"
for name in "${swept[@]}"; do kept=${kept/" $name "/ }; done
kept=${kept# }
(cd "$leftovers" && "$at_time" "1992-11-28 10:00:00" "$yulegram" ansi </dev/null >/dev/null 2>&1)
[[ -e $leftovers/${swept[0]} || -e $leftovers/${swept[1]} ]] &&
  fail "a run that read YULCFG.DAT left its leftovers"
[[ -e $leftovers/${swept[2]} ]] || fail "a run that copied nothing removed the logon screen's"
(cd "$leftovers" && "$at_time" "1992-12-01 10:00:00" "$yulegram" ansi </dev/null >/dev/null 2>&1)
[[ -e $leftovers/${swept[2]} ]] && fail "a run that wrote logon.ans left its leftover"
cmp -s "$leftovers/logon.ans" "$leftovers/ansi/greet3.ans" || fail "the copy after the leftovers"
plant "$leftovers" .#YULCFG.DAT7777777777777777
(cd "$leftovers" && "$yulegram" setup <"$scratch/keys" >/dev/null 2>&1)
[[ -e $leftovers/.#YULCFG.DAT7777777777777777 ]] && fail "setup left a leftover of YULCFG.DAT"
cmp -s "$leftovers/YULCFG.DAT" "$scratch/new.cfg" || fail "setup after the leftovers"
[[ $(listing "$leftovers") == "$kept" ]] ||
  fail "what is not a leftover was touched: $(listing "$leftovers"), not $kept"
exec {in_use}<&-

echo "$kill_leftovers complete files named for their rename when SIGKILL came, in 400 runs"
finish killed_writes
