#!/bin/bash
# Root's crontab lines against a board of an unprivileged user (nobody), with
# a third user (uid 12345) as the attacker: no lock of theirs stops a day, no
# link of theirs aims root's run at a folder, a folder of root's with the
# board user's files is refused with its real reason, and a board whose logon
# screen is written in place keeps its everyday screen in the board's folder.
#
#   root_board_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
[[ $(id -u) == 0 ]] || { echo "SKIP: needs root to run as root and as other users"; exit 77; }
need setpriv flock cmp timeout stat
need_fake_clock
id 65534 >/dev/null 2>&1 || { echo "SKIP: no user 65534"; exit 77; }
chmod 755 "$scratch"

as_stranger() { setpriv --reuid=12345 --regid=12345 --clear-groups "$@"; }
everyday=$examples/board/logon.ans
board=$scratch/board
log=$board/yulegram.log
out=$scratch/out
fresh_board() {
  new_board "$board"
  chown -R 65534:65534 "$board"
  chmod 755 "$board"
}
# daily_as_root DAY [DIR]: root's crontab line in DIR (the board) at 00:05 of
# DAY, ended after 8 seconds; its status in $status.
daily_as_root() {
  (cd "${2:-$board}" && at "$1 00:05:00" timeout 8 "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1)
  status=$?
}
# hold LOCK-ARGS FILE: the stranger holds an flock on FILE until release.
hold() {
  as_stranger flock -F "$1" "$2" sleep 30 &
  holder=$!
  sleep 0.3
}
release() { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }

# --- a stranger's lock stops nothing --------------------------------------------------
for target in board log lock; do
  what="root's daily run with the stranger's flock on the $target"
  fresh_board
  daily_as_root 2026-12-21
  chmod 644 "$log"
  case $target in
    board) hold -x "$board" ;;
    log) hold -x "$log" ;;
    lock) hold -x "$board/.yulegram.lock" ;;
  esac
  daily_as_root 2026-12-22
  release
  [[ $status == 0 ]] || fail "$what: status $status"$'\n'"$(cat "$out")"
  [[ $(tail -n 1 "$log") == *"screen copied: greet3.ans" ]] || fail "$what: the day's line is not in the log"
  same "$board/logon.ans" "$board/ansi/greet3.ans" "$what: no greet3.ans"
done
[[ $(stat -c %U:%a "$board/.yulegram.lock") == nobody:600 ]] ||
  fail "the board's lock file is $(stat -c %U:%a "$board/.yulegram.lock"), not nobody's own"

# --- the day's line is never lost to a lock ----------------------------------------------
what="a daily run while another run holds the board's lock"
fresh_board
daily_as_root 2026-12-21
setpriv --reuid=65534 --regid=65534 --clear-groups flock -F -x "$board/.yulegram.lock" sleep 40 &
holder=$!
sleep 0.3
(cd "$board" && at "2026-12-22 00:05:00" timeout 60 "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1)
status=$?
release
[[ $status == 1 ]] || fail "$what: status $status, not 1"
grep -q "FAILED: the log yulegram.log cannot be written: another run of the kit held the board's lock .yulegram.lock all of 10 s; the day's lines wait in .yulegram-pending-" \
  "$out" || fail "$what: the mail does not say so"$'\n'"$(cat "$out")"
pending=$(find "$board" -name '.yulegram-pending-*')
[[ -n $pending && $(stat -c %U:%a "$pending") == nobody:600 ]] ||
  fail "$what: the waiting lines are not the board user's alone: $(stat -c '%n %U:%a' "$pending" 2>&1)"
daily_as_root 2026-12-23
[[ $(grep -c '^2026-12-2[23] ' "$log") == 2 ]] || fail "$what: the day's line did not reach the log with the next run's"$'\n'"$(cat "$log")"
[[ $(grep -n '^2026-12-22 ' "$log" | cut -d: -f1) -lt $(grep -n '^2026-12-23 ' "$log" | cut -d: -f1) ]] ||
  fail "$what: the lines that waited are not before the next day's"
[[ -z $(find "$board" -name '.yulegram-pending-*') ]] || fail "$what: the waiting lines stayed"

# --- a lock file that another user made -------------------------------------------------
what="a lock file of the stranger's in a board that anyone may write"
fresh_board
chmod 777 "$board"
as_stranger touch "$board/.yulegram.lock"
daily_as_root 2026-12-22
[[ $status == 1 ]] || fail "$what: status $status, not 1"
grep -qF "the lock file .yulegram.lock is not a file of the board user's own" "$out" ||
  fail "$what: the mail does not say so: $(cat "$out")"
same "$board/logon.ans" "$everyday" "$what: the day was run without the board's lock"

# --- a link at the board's path ------------------------------------------------------------
# A board of root's own, which root's run would write as root.
vault=$scratch/vault
cp -r "$examples/board" "$vault"
chmod 755 "$vault"
home=$scratch/home
mkdir -m 755 "$home"
chown 65534:65534 "$home"
other=$scratch/other
fresh_board
cp -r "$board" "$other"
chown -R 12345:12345 "$other"
for aim in "$vault" "$other"; do
  what="root's crontab line through nobody's link to ${aim##*/}"
  rm -f "$home/bbs"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$aim" "$home/bbs"
  find "$aim" -printf '%p %s %T@\n' | sort >"$scratch/before"
  (cd "$home/bbs" && at "2026-12-22 00:05:00" timeout 8 "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1)
  status=$?
  [[ $status == 1 ]] || fail "$what: status $status, not 1"
  grep -qF "was reached through $home/bbs, a symbolic link of nobody's" "$out" || fail "$what: no reason given: $(cat "$out")"
  find "$aim" -printf '%p %s %T@\n' | sort | cmp -s - "$scratch/before" || fail "$what: files changed in ${aim##*/}"
done
what="root's crontab line through nobody's link to nobody's own board"
rm -f "$home/bbs"
setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$board" "$home/bbs"
(cd "$home/bbs" && at "2026-12-22 00:05:00" timeout 8 "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1) ||
  fail "$what: it failed: $(cat "$out")"

# --- a folder of root's with the board user's files -----------------------------------------
what="root's line in a folder of root's whose files are nobody's"
fresh_board
chown root:root "$board"
rm -f "$log"
find "$board" -printf '%p %s %T@\n' | sort >"$scratch/before"
daily_as_root 2026-12-22
[[ $status == 1 ]] || fail "$what: status $status, not 1"
grep -qF "FAILED: $board is root's, but its YULCFG.DAT is nobody's: a run as root keeps root's rights" "$out" ||
  fail "$what: the reason is not given: $(cat "$out")"
grep -qF "run the command as nobody" "$out" || fail "$what: what to do is not said"
! grep -q "run yulegram setup" "$out" || fail "$what: it says to run setup"
find "$board" -printf '%p %s %T@\n' | sort | cmp -s - "$scratch/before" || fail "$what: it wrote in the board"

# --- a logon screen written in place: the everyday screen kept in the board's folder -------
what="a board whose logon screen's folder is root's"
for runner in root nobody; do
  fresh_board
  mkdir -m 755 "$board/afiles"
  mv "$board/logon.ans" "$board/afiles/logon.ans"
  printf 'ansi/\r\nafiles/logon.ans\r\n' >"$board/YULCFG.DAT"
  chown 65534:65534 "$board/YULCFG.DAT" "$board/afiles/logon.ans"
  chmod 600 "$board/afiles/logon.ans"
  run_as=()
  [[ $runner == nobody ]] && run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  for day in 2026-12-24 2026-12-25; do
    (cd "$board" && "${run_as[@]}" "$at_time" "$day 00:05:00" "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1) ||
      fail "$what, run by $runner on $day: it failed: $(cat "$out")"
  done
  same "$board/afiles/logon.ans" "$board/ansi/greet6.ans" "$what, run by $runner: no greet6.ans on 25 December"
  same "$board/logon.ans.everyday" "$everyday" "$what, run by $runner: the everyday screen is not kept in the board's folder"
  (cd "$board" && "${run_as[@]}" "$at_time" "2026-12-26 00:05:00" "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1) ||
    fail "$what, run by $runner on 26 December: it failed: $(cat "$out")"
  same "$board/afiles/logon.ans" "$everyday" "$what, run by $runner: the everyday screen is not back"
  [[ $(stat -c %U:%a "$board/afiles/logon.ans") == nobody:600 ]] || fail "$what, run by $runner: the logon screen lost its owner or mode"
done
what="a copy kept beside the logon screen by an earlier version"
cp "$board/ansi/greet6.ans" "$board/afiles/logon.ans"
cp "$everyday" "$board/afiles/logon.ans.everyday"
chown 65534:65534 "$board/afiles/logon.ans.everyday"
daily_as_root 2026-12-26
same "$board/afiles/logon.ans" "$everyday" "$what: it was not put back"

finish "root's runs against a board of another user"
