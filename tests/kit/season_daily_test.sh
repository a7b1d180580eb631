#!/bin/bash
# The season through the daily line alone: the everyday screen kept at the
# season's first copy and put back by the first run after 25 December, a
# missed end healed, a board whose logon screen is written in place, the
# save of yulegram-season racing the daily run, and --status on each state.
#
#   season_daily_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need cmp stat
need_fake_clock

board=$scratch/board
log=$board/yulegram.log
everyday=$examples/board/logon.ans
kept=$board/logon.ans.everyday

# daily DAY [ARG...]: the daily line's run at 00:05 of DAY, with --every-year.
daily() {
  local day=$1
  shift
  (cd "$board" && at "$day 00:05:00" "$kit/yulegram-log" --every-year "$@" >"$scratch/out" 2>&1)
}
# The greeting of day N of the season (29 November is 1).
greeting_of() { echo "greet$(((($1 - 1) % 7) + 1)).ans"; }
last_line() { tail -n 1 "$log"; }

# --- the whole season, day by day --------------------------------------------------
new_board "$board"
n=0
for day in 2026-11-28 2026-11-{29,30} 2026-12-{01..25}; do
  what="the daily line on $day"
  daily "$day" || fail "$what failed: $(cat "$scratch/out")"
  if [[ $day == 2026-11-28 ]]; then
    same "$board/logon.ans" "$everyday" "$what changed the everyday screen"
    [[ ! -e $kept ]] || fail "$what kept a copy before the season"
    continue
  fi
  n=$((n + 1))
  same "$board/logon.ans" "$board/ansi/$(greeting_of "$n")" "$what: the logon screen is not $(greeting_of "$n")"
  same "$kept" "$everyday" "$what: the kept copy is not the everyday screen"
done
what="the daily line on 2026-12-26"
daily 2026-12-26 || fail "$what failed: $(cat "$scratch/out")"
same "$board/logon.ans" "$everyday" "$what did not put the everyday screen back"
[[ ! -e $kept ]] || fail "$what left the kept copy"
[[ $(last_line) == *": nothing copied; put the everyday screen back over logon.ans (it held greet6.ans)" ]] ||
  fail "$what: the log's line does not say so: $(last_line)"
[[ ! -s $scratch/out ]] || fail "$what printed: $(cat "$scratch/out")"
daily 2026-12-27
[[ $(last_line) == *": nothing copied" ]] || fail "the day after the put-back: $(last_line)"
same "$board/logon.ans" "$everyday" "the day after the put-back changed the screen"

# --- a missed end heals: off from 24 December to 3 January ------------------------------
for start in 2026-12-23 2026-12-10; do
  new_board "$board"
  daily "$start"
  daily 2026-12-24
  same "$kept" "$everyday" "a board first run on $start kept no everyday screen"
  daily 2027-01-03 || fail "the first run after the holidays failed: $(cat "$scratch/out")"
  same "$board/logon.ans" "$everyday" "first run on $start, back on 3 January: no everyday screen"
  [[ $(last_line) == *"put the everyday screen back over logon.ans (it held greet5.ans)" ]] ||
    fail "the first run after the holidays: $(last_line)"
done

# --- a logon screen changed by hand after the season stays -------------------------------
new_board "$board"
daily 2026-12-25
printf 'a screen of the operator'"'"'s\r\n' >"$board/logon.ans"
cp "$board/logon.ans" "$scratch/by-hand"
daily 2026-12-26 || fail "a screen changed by hand: the run failed: $(cat "$scratch/out")"
same "$board/logon.ans" "$scratch/by-hand" "the put-back overwrote a screen changed by hand"

# --- a greeting on the logon screen and nothing kept: said, and mailed ------------------
new_board "$board"
cp "$board/ansi/greet2.ans" "$board/logon.ans"
daily 2027-01-03
[[ $? == 1 ]] || fail "a greeting left and nothing kept: the day did not fail"
grep -q "FAILED: the everyday screen cannot be put back: logon.ans still holds greet2.ans, and no everyday screen is kept" \
  "$scratch/out" || fail "a greeting left and nothing kept: the mail does not say so: $(cat "$scratch/out")"

# --- yulegram-season's save racing the daily run's first copy ----------------------------
# The save is stopped at a random moment and the daily run started; whatever
# the order, the kept copy is the everyday screen and the logon screen greet1.
lost=0
for _ in $(seq 1 300); do
  new_board "$board"
  (cd "$board" && exec "$at_time" '2026-11-29 00:00:30' "$kit/yulegram-season" save >/dev/null 2>&1) &
  save=$!
  sleep "0.00$((RANDOM % 10))"
  kill -STOP "$save" 2>/dev/null
  (cd "$board" && exec "$at_time" '2026-11-29 00:00:30' "$kit/yulegram-log" --every-year >/dev/null 2>&1) &
  day=$!
  sleep "0.0$((RANDOM % 4))"
  kill -CONT "$save" 2>/dev/null
  wait "$save" "$day"
  cmp -s "$kept" "$everyday" && cmp -s "$board/logon.ans" "$board/ansi/greet1.ans" || lost=$((lost + 1))
done
[[ $lost == 0 ]] || fail "the save and the daily run lost the everyday screen in $lost of 300 rounds"

# --- --status on each state of the board -------------------------------------------------
# status_at DAY WANT LINE...: --status on DAY exits WANT and prints each LINE.
status_at() {
  local day=$1 want=$2 line
  shift 2
  find "$board" -printf '%p %s %T@\n' | sort >"$scratch/before"
  (cd "$board" && at "$day 12:00:00" "$kit/yulegram-log" --every-year --status >"$scratch/out" 2>&1)
  local status=$?
  [[ $status == "$want" ]] || fail "--status on $day: status $status, not $want"$'\n'"$(cat "$scratch/out")"
  for line in "$@"; do
    grep -qxF -- "$line" "$scratch/out" || fail "--status on $day: no line '$line'"$'\n'"$(cat "$scratch/out")"
  done
  find "$board" -printf '%p %s %T@\n' | sort | cmp -s - "$scratch/before" || fail "--status on $day wrote to the board"
}
new_board "$board"
status_at 2026-06-01 0 "  logon.ans holds no greeting, as outside the season it should: right" \
  "  no everyday screen is kept, and none is needed outside the season" "  no log yulegram.log yet" \
  "The board is as the season says it should be today."
daily 2026-12-22
status_at 2026-12-22 0 "  logon.ans holds greet3.ans, today's greeting: right" \
  "  the kept copy $board/logon.ans.everyday holds the everyday screen"
grep -qF "  the log's last day: $(last_line)" "$scratch/out" || fail "--status does not give the log's last day"
status_at 2026-12-23 1 "  logon.ans holds greet3.ans, but today's greeting is greet4.ans"
status_at 2026-12-26 1 "  logon.ans holds greet3.ans, but the season is over: the next daily run puts the everyday screen back"
rm "$kept"
status_at 2026-12-22 1 "  no everyday screen is kept ($board/logon.ans.everyday): none to put back"
cp "$board/ansi/greet1.ans" "$kept"
status_at 2026-12-22 1 "  the kept copy $board/logon.ans.everyday holds greet1.ans, not the everyday screen"
new_board "$board"
rm "$board/ansi/greet5.ans"
status_at 2026-06-01 1 "  PROBLEM: ansi/greet5.ans is missing"

# --- the commands' own conventions --------------------------------------------------------
for command in yulegram-log yulegram-season yulegram-preview; do
  for help in --help -h; do
    "$kit/$command" "$help" >"$scratch/out" 2>"$scratch/err"
    [[ $? == 0 && ! -s $scratch/err ]] || fail "$command $help: not status 0 with nothing on standard error"
    grep -q "^usage: $command " "$scratch/out" || fail "$command $help: no usage line"
    [[ $(grep -c '^  --' "$scratch/out") -ge 2 ]] || fail "$command $help: the options are not explained"
  done
  "$kit/$command" --version >"$scratch/out" 2>&1
  [[ $? == 0 && $(cat "$scratch/out") =~ ^$command\ \(yulegram\)\ [0-9]+\.[0-9]+ ]] ||
    fail "$command --version: $(cat "$scratch/out")"
  "$kit/$command" --no-such-option >"$scratch/out" 2>"$scratch/err"
  if [[ $? != 2 || -s $scratch/out ]] || ! grep -q "^usage: $command " "$scratch/err"; then
    fail "$command with a wrong option: not the usage on standard error with status 2"
  fi
done

finish "the season through the daily line"
