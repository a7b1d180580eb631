#!/bin/bash
# yulegram-season, the season's end: the everyday logon screen kept before 29
# November and put back on 26 December, nothing lost on the way; one dated
# line in the log for each run, and on standard output (cron's mail) only
# when it failed.
#
#   season_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need cmp stat
need_fake_clock

season=$kit/yulegram-season
board=$scratch/board
log=$board/yulegram.log
everyday=$examples/board/logon.ans
date_re='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}'

# season_at WHEN WANT_STATUS LINE_END [ARG]: runs yulegram-season in the board
# at that time; checks its status and the one dated line it added to the log,
# which standard output repeats when it failed.
season_at() {
  local when=$1 want=$2 line_end=$3 status lines
  shift 3
  lines=0
  [[ -e $log ]] && lines=$(wc -l <"$log")
  (cd "$board" && at "$when" "$season" "$@" >"$scratch/out" 2>&1)
  status=$?
  [[ $status == "$want" ]] || fail "$when $*: status $status, not $want"
  tail -n +"$((lines + 1))" "$log" >"$scratch/added"
  if ! { [[ $(wc -l <"$scratch/added") == 1 ]] &&
    grep -qE "^$date_re yulegram-season .* in $board: " "$scratch/added" &&
    [[ $(cat "$scratch/added") == *": $line_end" ]]; }; then
    fail "$when $*: the log's new lines '$(cat "$scratch/added")' are not one dated line ending in '$line_end'"
  fi
  if [[ $want == 0 ]]; then
    [[ ! -s $scratch/out ]] || fail "$when $*: a good run printed: $(cat "$scratch/out")"
  else
    cmp -s "$scratch/out" "$scratch/added" || fail "$when $*: standard output is not the FAILED line: $(cat "$scratch/out")"
  fi
}
daily_run() {
  (cd "$board" && at "$1" "$kit/yulegram-log" ${2:+"$2"} >/dev/null) || fail "the daily run of $1 failed: $(tail -n 1 "$log")"
}

# mode_is FILE MODE WHAT: fails unless FILE has that mode and the owner and
# group of the board's logon screen.
mode_is() {
  local want=$2 owner
  owner=$(stat -c %u:%g "$board/logon.ans")
  [[ $(stat -c %a:%u:%g "$1") == "$want:$owner" ]] ||
    fail "$3 is $(stat -c %a:%u:%g "$1"), not $want:$owner"
}

# An operator's usual umask, which gives a new file of its own 644.
umask 022

# The whole season with the daily run in between.
new_board "$board"
chmod 640 "$board/logon.ans"
season_at '1992-11-28 00:00:00' 0 "kept a copy of logon.ans in $board/logon.ans.everyday"
same "$board/logon.ans.everyday" "$everyday" "the kept copy is not the everyday screen"
mode_is "$board/logon.ans.everyday" 640 "the kept copy of a logon screen of mode 640"
daily_run '1992-12-22 00:05:00'
same "$board/logon.ans" "$board/ansi/greet3.ans" "on 22 December the logon screen is not greet3.ans"
season_at '1992-12-23 00:00:00' 1 "FAILED: logon.ans holds greet3.ans, not the everyday screen; logon.ans.everyday stays as it is"
same "$board/logon.ans.everyday" "$everyday" "a save in the season changed the kept copy"
season_at '1992-12-26 00:00:00' 0 "put the everyday screen back over logon.ans (it held greet3.ans)"
same "$board/logon.ans" "$everyday" "on 26 December the everyday screen is not back"
[[ $(stat -c %a "$board/logon.ans") == 640 ]] || fail "the logon screen put back lost its mode 640"
[[ ! -e $board/logon.ans.everyday ]] || fail "the kept copy stayed after it was put back"
season_at '1992-12-28 00:00:00' 0 "logon.ans holds no greeting: nothing to put back"
[[ $(find "$board" -newer "$board/YULCFG.DAT" -name '*.??????' | wc -l) == 0 ]] ||
  fail "a temporary file was left in the board"

# A private logon screen has a kept copy as private, by the save and by the
# season's first daily run; the umask takes nothing more from it.
for run in save daily; do
  for mask in 022 077; do
    new_board "$board"
    chmod 600 "$board/logon.ans"
    umask "$mask"
    if [[ $run == save ]]; then
      season_at '1992-11-28 00:00:00' 0 "kept a copy of logon.ans in $board/logon.ans.everyday" save
    else
      daily_run '2026-12-01 00:05:00' --every-year
    fi
    umask 022
    same "$board/logon.ans.everyday" "$everyday" "$run, umask $mask: the kept copy is not the everyday screen"
    mode_is "$board/logon.ans.everyday" 600 "$run, umask $mask: the kept copy of a logon screen of mode 600"
  done
done
new_board "$board"
chmod 644 "$board/logon.ans"
umask 077
season_at '1992-11-28 00:00:00' 0 "kept a copy of logon.ans in $board/logon.ans.everyday" save
umask 022
mode_is "$board/logon.ans.everyday" 644 "umask 077: the kept copy of a logon screen of mode 644"

# A logon screen changed by hand stays, and so does one without a kept copy.
printf 'new welcome\r\n' >"$board/logon.ans"
season_at '1992-12-26 00:00:00' 1 "FAILED: logon.ans is neither a greeting nor the kept copy, so it was changed by hand; left as it is" restore
[[ $(cat "$board/logon.ans") == $'new welcome\r' ]] || fail "restore overwrote a logon screen changed by hand"
new_board "$board"
cp "$board/ansi/greet1.ans" "$board/logon.ans"
season_at '1992-12-26 00:00:00' 1 "FAILED: logon.ans holds greet1.ans, and no kept copy $board/logon.ans.everyday is there to put back"
same "$board/logon.ans" "$board/ansi/greet1.ans" "restore without a kept copy changed the logon screen"

# The FAILED line in cron's mail under LANG=C: the logon screen's name in
# ASCII stand-ins, the log's in UTF-8.
new_board "$board"
printf 'ansi/\r\n\xc9\xcd\x9b.ans\r\n' >"$board/YULCFG.DAT"
cp "$board/ansi/greet1.ans" "$board/"$'\xc9\xcd\x9b.ans'
(cd "$board" && LANG=C at '1992-12-26 00:00:00' "$season" restore >"$scratch/out" 2>&1)
[[ $? == 1 ]] || fail "a restore without a kept copy in LANG=C does not fail"
[[ $(cat "$scratch/out") == *": FAILED: +-c.ans holds greet1.ans, and no kept copy $board/+-c.ans.everyday is there to put back" ]] ||
  fail "the FAILED line in LANG=C is not in ASCII stand-ins: $(od -c "$scratch/out" | head -n 4)"
fit_for_any_terminal "$scratch/out" "a restore in LANG=C"
[[ $(tail -n 1 "$log") == *": FAILED: ╔═¢.ans holds greet1.ans, and no kept copy $board/╔═¢.ans.everyday is there to put back" ]] ||
  fail "the log's FAILED line is not in UTF-8: $(tail -n 1 "$log")"

# A logon screen that is a symbolic link: the copy is kept beside its target,
# which is put back, and the link stays.
new_board "$board"
mkdir "$board/afiles"
mv "$board/logon.ans" "$board/afiles/logon.ans"
ln -s afiles/logon.ans "$board/logon.ans"
season_at '1992-11-28 00:00:00' 0 "kept a copy of logon.ans in $board/afiles/logon.ans.everyday" save
cp "$board/ansi/greet6.ans" "$board/afiles/logon.ans"
season_at '1992-12-26 00:00:00' 0 "put the everyday screen back over logon.ans (it held greet6.ans)" restore
[[ -L $board/logon.ans ]] || fail "restore replaced the symbolic link itself"
same "$board/afiles/logon.ans" "$everyday" "restore through a symbolic link did not put the screen back"

# A board set up in the season, after the last save: the season's first copy
# keeps the everyday screen, which comes back on 26 December.
new_board "$board"
daily_run '2026-12-01 00:05:00' --every-year
same "$board/logon.ans.everyday" "$everyday" "the season's first copy kept no everyday screen"
daily_run '2026-12-02 00:05:00' --every-year
same "$board/logon.ans.everyday" "$everyday" "the second copy changed the kept copy"
season_at '2026-12-26 00:00:00' 0 "put the everyday screen back over logon.ans (it held greet4.ans)"
same "$board/logon.ans" "$everyday" "a board set up in the season did not get its everyday screen back"

# A folder without its final slash: the greetings are those the run copies,
# the folder a plain prefix of their names, or those of the folder meant.
new_board "$board"
printf 'ansi\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
for n in 1 2 3 4 5 6 7; do cp "$board/ansi/greet$n.ans" "$board/ansigreet$n.ans"; done
season_at '1992-11-28 00:00:00' 0 "kept a copy of logon.ans in $board/logon.ans.everyday"
(cd "$board" && at '1992-12-22 00:05:00' "$kit/yulegram-log" >/dev/null)
same "$board/logon.ans" "$board/ansigreet3.ans" "with the folder ansi the run did not copy ansigreet3.ans"
season_at '1992-12-26 00:00:00' 0 "put the everyday screen back over logon.ans (it held greet3.ans)"
season_at '1992-11-28 00:00:00' 0 "kept a copy of logon.ans in $board/logon.ans.everyday"
cp "$board/ansi/greet6.ans" "$board/logon.ans"
rm "$board"/ansigreet?.ans
season_at '1992-12-26 00:00:00' 0 "put the everyday screen back over logon.ans (it held greet6.ans)"
same "$board/logon.ans" "$everyday" "a board whose folder lacks its slash did not get its everyday screen back"

"$season" save restore >/dev/null 2>&1
[[ $? == 2 ]] || fail "a wrong call does not end with status 2"

finish "yulegram-season"
