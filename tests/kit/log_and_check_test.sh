#!/bin/bash
# The daily run's log and check where no other test holds them: another run's
# lock is waited for, runs at once each keep their line, a log whose old lines
# cannot be read is left as it was, a failed day ends non-zero even when its
# mail is the log; a greeting its user may not read, and names at the copy
# command's limit; a save that has nothing to change writes nothing.
#
#   log_and_check_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
[[ $(id -u) == 0 ]] || { echo "SKIP: needs root to run as nobody, to whom modes apply"; exit 77; }
need setpriv flock stat
need_fake_clock
chmod 755 "$scratch"

board=$scratch/board
log=$board/yulegram.log
out=$scratch/out
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
fresh_board() {
  new_board "$board"
  [[ -z ${1:-} ]] || printf '%b' "$1" >"$board/YULCFG.DAT"
  chown -R 65534:65534 "$board"
}
# daily DAY: the daily run as nobody at noon of DAY; status in $status.
daily() {
  (cd "$board" && as_nobody "$at_time" "$1 12:00:00" timeout 60 "$kit/yulegram-log" --every-year >"$out" 2>&1)
  status=$?
}

# --- another run's lock is waited for ---------------------------------------------------
what="a run while another holds the board's lock"
fresh_board
daily 2026-12-21
as_nobody flock -F -x "$board/.yulegram.lock" sleep 1.5 &
holder=$!
sleep 0.3
cp "$log" "$scratch/log.before"
(cd "$board" && as_nobody "$at_time" "2026-12-22 12:00:00" "$kit/yulegram-log" --every-year >"$out" 2>&1) &
run=$!
sleep 0.5
cmp -s "$log" "$scratch/log.before" || fail "$what: it wrote the log before the lock was free"
same "$board/logon.ans" "$board/ansi/greet2.ans" "$what: it copied before the lock was free"
wait "$holder"
wait "$run" || fail "$what: it failed once the lock was free: $(cat "$out")"
[[ $(tail -n 1 "$log") == *"screen copied: greet3.ans" ]] || fail "$what: its line is not in the log"

# --- runs at once each keep their line ----------------------------------------------------
what="eight runs at once"
fresh_board
pids=()
for _ in 1 2 3 4 5 6 7 8; do
  (cd "$board" && as_nobody "$at_time" "2026-12-22 12:00:00" "$kit/yulegram-log" --every-year >/dev/null 2>&1) &
  pids+=($!)
done
wait "${pids[@]}"
[[ $(grep -c '^2026-12-22 ' "$log") == 8 ]] || fail "$what: the log holds $(grep -c '^2026-12-22 ' "$log") of their 8 lines"

# --- a log whose old lines cannot be read -----------------------------------------------------
what="a log that the board's user may not read"
fresh_board
daily 2026-12-21
chmod 200 "$log"
cp -p "$log" "$scratch/log.before"
daily 2026-12-22
[[ $status == 1 ]] || fail "$what: status $status, not 1"
grep -q "FAILED: the log yulegram.log cannot be written: Permission denied" "$out" || fail "$what: the mail does not say why: $(cat "$out")"
if ! cmp -s "$log" "$scratch/log.before" || [[ $(stat -c %a "$log") != 200 ]]; then
  fail "$what: the log was changed"
fi

# --- a failed day's mail, and its status when the mail is the log ------------------------------
what="a failed day"
fresh_board
rm "$board/ansi/greet3.ans"
daily 2026-12-22
[[ $status == 1 ]] || fail "$what: status $status, not 1"
grep -q "^2026-12-22 12:00:.* FAILED: " "$out" || fail "$what: nothing on standard output: $(cat "$out")"
(cd "$board" && as_nobody "$at_time" "2026-12-23 12:00:00" sh -c "$kit/yulegram-log --every-year >>yulegram.log 2>&1")
status=$?
[[ $status == 1 ]] || fail "$what printed into the log: status $status, not 1"

# --- a greeting that the board's user may not read ----------------------------------------------
fresh_board
chmod 000 "$board/ansi/greet4.ans"
daily 2026-06-01
grep -qxF "PROBLEM: ansi/greet4.ans cannot be read by nobody" "$log" ||
  fail "a greeting nobody may not read is not named so"$'\n'"$(cat "$log")"

# --- the two names at the copy command's limit ----------------------------------------------------
# "Copy ", the folder, "greetN.ans " and the logon screen: 124 bytes at most.
for extra in 0 1; do
  name=$(printf 'l%.0s' $(seq 1 $((99 + extra)))).ans
  fresh_board "ansi/\\r\\n$name\\r\\n"
  daily 2026-06-01
  problems=$(grep -c '^PROBLEM: ' "$log")
  [[ $problems == "$extra" ]] || fail "names of $((5 + ${#name})) bytes together: $problems problems, not $extra"$'\n'"$(cat "$log")"
done
grep -qxF "PROBLEM: the two names are 109 bytes together, over the 108 that the copy command leaves" "$log" ||
  fail "one byte over the limit is not told so"

# --- a save that has nothing to change ---------------------------------------------------------------
fresh_board
(cd "$board" && as_nobody "$at_time" "2026-11-27 12:00:00" "$kit/yulegram-season" save >/dev/null 2>&1)
before=$(stat -c '%i %Y %s' "$board/logon.ans.everyday")
sleep 1.1
(cd "$board" && as_nobody "$at_time" "2026-11-28 12:00:00" "$kit/yulegram-season" save >"$out" 2>&1) ||
  fail "a second save failed: $(cat "$out")"
[[ $(tail -n 1 "$log") == *": logon.ans.everyday already holds the everyday screen" ]] ||
  fail "a second save does not say the copy matches: $(tail -n 1 "$log")"
[[ $(stat -c '%i %Y %s' "$board/logon.ans.everyday") == "$before" ]] || fail "a second save wrote the kept copy again"

finish "the daily run's log and check"
