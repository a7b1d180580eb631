#!/bin/bash
# yulegram-log, the daily run with its log: one dated line that says how the
# run went (and as which day of 1992 it ran with --every-year), and on a failed
# day a PROBLEM: line for each fault of the configuration and the run's own
# text, in UTF-8 without CR and without a raw control byte; standard output
# (cron's mail) empty on a good day and the dated line with its PROBLEM: lines
# on a failed one; a status that is not 0 on a failed day.
#
#   log_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need iconv cmp od setpriv
need_fake_clock

wrapper=$kit/yulegram-log
date_re='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}'
# A COMSPEC interpreter that dies without a word, as one killed by the OOM killer.
printf '#!/bin/sh\nkill -KILL $$\n' >"$scratch/dying-interpreter"
# One that answers in lines of its own, ended by LF alone, as Unix programs do.
printf '#!/bin/sh\necho "not copied here"\n' >"$scratch/chatty-interpreter"
chmod +x "$scratch/dying-interpreter" "$scratch/chatty-interpreter"

# As nobody when run as root, to whom every folder is writable.
as_nobody=() runner_name=$(id -un)
[[ $(id -u) == 0 ]] && as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups) runner_name=$(id -un 65534)
chmod 755 "$scratch"

board=$scratch/board
log=$board/yulegram.log
# The board for a case: a fresh copy of the example with YULCFG.DAT as printf
# '%b' of $1 ("-" for none), changed as $2 says.
board_for() {
  new_board "$board"
  if [[ $1 == - ]]; then rm "$board/YULCFG.DAT"; else printf '%b' "$1" >"$board/YULCFG.DAT"; fi
  case $2 in
    no-greet5) rm "$board/ansi/greet5.ans" ;;
    locked) mkdir "$board/locked" && chmod 555 "$board/locked" ;;
    folder-config) rm -f "$board/YULCFG.DAT" && mkdir "$board/YULCFG.DAT" ;;
    locked-link)
      mkdir "$board/locked" && cp "$board/logon.ans" "$board/locked/" && chmod 444 "$board/locked/logon.ans"
      chmod 555 "$board/locked" && rm "$board/logon.ans" && ln -s locked/logon.ans "$board/logon.ans"
      ;;
  esac
  [[ $(id -u) == 0 ]] && chown -R 65534:65534 "$board"
  return 0
}
# run_log DAY [ENV...] -- [OPTION...]: the wrapper as nobody in the board at DAY
# 12:00; standard output in $scratch/out, status in $status.
run_log() {
  local day=$1 runner=(env -u COMSPEC)
  shift
  while [[ $1 != -- ]]; do runner+=("$1"); shift; done
  shift
  (cd "$board" && "${runner[@]}" "${as_nobody[@]}" "$at_time" "$day 12:00:00" timeout --foreground 120 \
    "$wrapper" "$@" >"$scratch/out" 2>&1)
  status=$?
}
# No control byte but the LFs that end the lines, and UTF-8 throughout.
clean_text() {
  [[ $(LC_ALL=C tr -d '\n' <"$1" | LC_ALL=C tr -d '\040-\176\200-\377' | wc -c) == 0 ]] ||
    fail "$what: ${1##*/} holds a control byte: $(LC_ALL=C tr -d '\n\040-\176\200-\377' <"$1" | od -An -tx1)"
  iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1 || fail "$what: ${1##*/} is not UTF-8"
  ! LC_ALL=C grep -qP '\xc2[\x80-\x9f]' "$1" || fail "$what: ${1##*/} holds a C1 control"
}

# case: wrapper option | date | YULCFG.DAT | board change | interpreter | status | PROBLEM: lines |
# first line after "in BOARD", with RUN for " (run as 1992-MM-DD 12:00:SS)", KEPT for the
# everyday screen kept before the season's first copy, * at the end for any text
cases=(
  "|1992-12-22|ansi/\r\nlogon.ans\r\n|-|-|0|0|: screen copied: greet3.ansKEPT"
  "|2026-12-22|ansi/\r\nlogon.ans\r\n|-|-|0|0|: nothing copied"
  "--every-year|2026-12-22|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: screen copied: greet3.ansKEPT"
  "--every-year|2031-11-29|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: screen copied: greet1.ansKEPT"
  "--every-year|2026-11-28|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: nothing copied"
  "--every-year|2028-02-29|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: nothing copied"
  "|1992-12-22|ansi\r\nlogon.ans\r\n|-|-|1|1|: FAILED: Cannot copy ansigreet3.ans: No such file or directory"
  "|1992-12-22|my ansi/\r\nlogon.ans\r\n|-|-|1|7|: FAILED: Copy needs a source and a destination"
  "|1992-12-22|-|folder-config|-|1|1|: FAILED: * in module RERE     at address *"
  "|1992-12-22|ansi/\nlogon.ans\r\n|-|-|1|1|: FAILED: Input past end of file in module RERE     at address *"
  "|2026-06-01|ansi/\r\nlogon.ans\n|-|-|0|1|: nothing copied (1 problem(s) in the configuration)"
  "|1992-12-22|ansi/\r\nlogon.ans\r\n|-|dying|1|0|: FAILED: 1992-12-22 is a day of the schedule, but the run printed no \"1 file copied\""
  "--every-year|2026-12-22|ansi/\r\nlogon.ans\r\n|-|dying|1|0|RUN: FAILED: 1992-12-22 is a day of the schedule, but the run printed no \"1 file copied\""
  "--every-year|2031-11-29|ansi/\r\nlogon.ans\r\n|-|dying|1|0|RUN: FAILED: 1992-11-29 is a day of the schedule, but the run printed no \"1 file copied\""
  "|1992-12-22|ansi/\r\nlogon.ans\r\n|-|chatty|1|0|: FAILED: 1992-12-22 is a day of the schedule, but the run printed no \"1 file copied\""
  "--every-year|2026-06-01|ansi/\r\nlogon.ans\r\n|no-greet5|-|0|1|RUN: nothing copied (1 problem(s) in the configuration)"
  "--every-year|2026-10-31|ansi/\r\nlogon.ans\r\n|no-greet5|-|0|1|RUN: nothing copied (1 problem(s) in the configuration)"
  "--every-year|2026-11-01|ansi/\r\nlogon.ans\r\n|no-greet5|-|1|1|RUN: FAILED: 1 problem(s) in the configuration; nothing copied"
  "--every-year|2026-12-25|ansi/\r\nlogon.ans\r\n|no-greet5|-|1|1|RUN: FAILED: 1 problem(s) in the configuration; screen copied: greet6.ansKEPT"
  "--every-year|2026-12-26|ansi/\r\nlogon.ans\r\n|no-greet5|-|0|1|RUN: nothing copied (1 problem(s) in the configuration)"
  "|2026-06-01|ansi/\r\nlocked/logon.ans\r\n|locked|-|0|1|: nothing copied (1 problem(s) in the configuration)"
  "|2026-06-01|ansi/\r\nlogon.ans\r\n|locked-link|-|0|1|: nothing copied (1 problem(s) in the configuration)"
  "--every-year|2026-12-22|ansi/\e]0;PWNED\a\r\nlogon.ans\r\n|-|-|1|8|RUN: FAILED: Cannot copy ansi/←]0;PWNED•greet3.ans: No such file or directory"
  "|2026-06-01|ansi/\xc2\x9b2J/\r\nlogon.ans\r\n|-|-|0|7|: nothing copied (7 problem(s) in the configuration)"
  "|2026-11-30|ansi/\xc2\x9b2J/\r\nlogon.ans\r\n|-|-|1|7|: FAILED: 7 problem(s) in the configuration; nothing copied"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r option day config change interpreter want_status want_problems want_line <<<"$entry"
  what="${option:+$option }$day, $config${change/#-/}"
  [[ $interpreter == dying ]] && what+=", an interpreter killed"
  [[ $interpreter == chatty ]] && what+=", an interpreter that prints a line of its own"
  board_for "$config" "$change"
  env=()
  [[ $interpreter != - ]] && env=(COMSPEC="$scratch/$interpreter-interpreter")
  run_log "$day" "${env[@]}" -- ${option:+"$option"}
  [[ $status == "$want_status" ]] || fail "$what: status $status, not $want_status"$'\n'"$(cat "$scratch/out" "$log")"

  # the seconds and the zone as SS and ZONE
  head=$(head -n 1 "$log" | sed -E 's/12:00:[0-9]{2}/12:00:SS/g; s/^([^ ]+ [^ ]+) [+-][0-9]{4} /\1 ZONE /')
  want_line=${want_line/#RUN/ (run as 1992-${day#*-} 12:00:SS)}
  want_line=${want_line/%KEPT/ (the everyday screen kept first in $board/logon.ans.everyday)}
  # shellcheck disable=SC2053 # a case's line ending in * is a prefix
  [[ $head == "$day 12:00:SS ZONE yulegram ansi in $board"$want_line ]] ||
    fail "$what: first line '$head' is not '$day 12:00:SS ZONE yulegram ansi in $board$want_line'"
  [[ $(grep -cE "^$date_re " "$log") == 1 ]] || fail "$what: not exactly one dated line"
  clean_text "$log"
  clean_text "$scratch/out"
  problems=$(grep -c '^PROBLEM: ' "$log")
  [[ $problems == "$want_problems" ]] || fail "$what: $problems PROBLEM: lines, not $want_problems"
  if [[ $want_status == 0 ]]; then
    [[ $(wc -l <"$log") == $((1 + want_problems)) ]] ||
      fail "$what: a good day's log is not its line and its PROBLEM: lines"$'\n'"$(cat "$log")"
    [[ ! -s $scratch/out ]] || fail "$what: a good day printed: $(cat "$scratch/out")"
  else
    # cron's mail: the dated line and the PROBLEM: lines, as the log has them
    head -n "$((1 + want_problems))" "$log" | cmp -s - "$scratch/out" ||
      fail "$what: standard output is not the dated line and its PROBLEM: lines"$'\n'"$(cat "$scratch/out")"
  fi
done

# A folder without YULCFG.DAT is no board: no log, no lock, nothing is made
# there, and the mail says why.
board_for - -
find "$board" | sort >"$scratch/before"
run_log 1992-12-22 --
what="a folder without YULCFG.DAT"
[[ $status == 1 ]] || fail "$what: status $status, not 1"
grep -qE "^$date_re yulegram ansi in $board: FAILED: no YULCFG.DAT in $board: " "$scratch/out" ||
  fail "$what: the mail does not say why"$'\n'"$(cat "$scratch/out")"
find "$board" | sort | cmp -s - "$scratch/before" || fail "$what: new files: $(find "$board" -newer "$scratch/before")"

# What the lines say, for the boards with a fault; and the run's text after
# them, the program's own, converted: the board with a missing screen is run
# alone for comparison.
board_for 'ansi/\r\nlocked/logon.ans\r\n' locked
run_log 2026-06-01 --
grep -qxF "PROBLEM: the logon screen locked/logon.ans cannot be written by $runner_name: neither its directory locked nor the file itself is writable" \
  "$log" || fail "a locked logon folder: no PROBLEM line that says so"$'\n'"$(cat "$log")"
board_for 'ansi/\r\nlogon.ans\r\n' locked-link
run_log 2026-06-01 --
grep -qxF "PROBLEM: the logon screen logon.ans cannot be written by $runner_name: neither its directory locked nor the file itself is writable" \
  "$log" || fail "a logon screen linked into a locked folder: no PROBLEM line that names that folder"$'\n'"$(cat "$log")"
board_for - folder-config
run_log 1992-12-22 --
grep -qxF "PROBLEM: YULCFG.DAT in $board cannot be read" "$log" ||
  fail "a folder named YULCFG.DAT: no PROBLEM line that says so"$'\n'"$(cat "$log")"
for config in 'ansi/\nlogon.ans\r\n' 'ansi/\r\nlogon.ans\n'; do
  board_for "$config" -
  run_log 2026-06-01 --
  grep -qxF "PROBLEM: YULCFG.DAT does not hold two lines ended by CR LF" "$log" ||
    fail "$config: a line without its CR is no PROBLEM"$'\n'"$(cat "$log")"
done
board_for 'ansi/\r\nlogon.ans\r\n' no-greet5
run_log 2026-12-22 -- --every-year
[[ $(sed -n 2p "$log") == "PROBLEM: ansi/greet5.ans is missing" ]] ||
  fail "a missing screen: the second line is not its PROBLEM line"$'\n'"$(cat "$log")"
(cd "$board" && at "1992-12-22 12:00:00" "$YULEGRAM" ansi </dev/null 2>&1) | iconv -f CP437 -t UTF-8 |
  tr -d '\r' >"$scratch/expected"
tail -n +3 "$log" | cmp -s - "$scratch/expected" ||
  fail "the text after the dated line and the PROBLEM line is not the run's text in UTF-8 without CR"
# The banner's middle dot (CP437 0xFA) reads as U+00B7 in the log.
grep -q $'Yulegram v4.1\xc2\xb7 November 30 1992' "$log" ||
  fail "the banner line does not carry the middle dot in UTF-8"

# A title sequence in YULCFG.DAT reaches the log as the glyphs a screen shows;
# a line feed in a name is a glyph too, never a line of its own.
board_for 'ansi/\e]0;PWNED\a\r\nlogon.ans\r\n' -
run_log 1992-12-22 --
grep -qxF "Copying Screen from (ansi/←]0;PWNED•) to (logon.ans) " "$log" ||
  fail "the configured title sequence does not show as glyphs"$'\n'"$(cat "$log")"
board_for 'my ansi/\nssh-ed25519 AAAA attacker\r\nlogon.ans\r\n' -
run_log 1992-12-22 --
{ grep -qF "my ansi/◙ssh-ed25519 AAAA attacker" "$scratch/out" && ! grep -qE '^ssh-ed25519' "$scratch/out"; } ||
  fail "a line feed in a name is no glyph in the mail"$'\n'"$(cat "$scratch/out")"

# Cron mails a job's output in the C locale unless the crontab sets another,
# and a terminal of an 8-bit character set takes UTF-8's bytes 0x90, 0x9B and
# 0x9D as DCS, CSI and OSC: the mail is in the locale's character set, ASCII
# stand-ins where that is neither UTF-8 nor code page 437 (a locale this
# system lacks counts by its name), and the log stays UTF-8.
config='ansi/\xc9\xcd\x9b\x9d\x90\xba\e]0;X\a/\r\nlogon.ans\r\n'
utf8_folder='ansi/╔═¢¥É║←]0;X•/'
for case in "C|ansi/+-cYE|<]0;Xo/" "POSIX|ansi/+-cYE|<]0;Xo/" "xx_YY.ISO-8859-1|ansi/+-cYE|<]0;Xo/" \
  "xx_YY.CP437|ansi/"$'\xc9\xcd\x9b\x9d\x90\xba'"?]0;X?/" "C.UTF-8|$utf8_folder"; do
  locale=${case%%|*} folder=${case#*|}
  what="a failed day's mail in LANG=$locale"
  board_for "$config" -
  run_log 1992-12-22 LANG="$locale" --
  [[ $status == 1 ]] || fail "$what: status $status, not 1"
  grep -qF "FAILED: Cannot copy ${utf8_folder}greet3.ans: No such file or directory" "$log" ||
    fail "$what: the log's line is not in UTF-8"$'\n'"$(head -n 1 "$log")"
  clean_text "$log"
  LC_ALL=C grep -qF "FAILED: Cannot copy ${folder}greet3.ans: No such file or directory" "$scratch/out" ||
    fail "$what: the mail does not name the folder as $(printf '%q' "$folder")"$'\n'"$(od -c "$scratch/out" | head)"
  [[ $(wc -l <"$scratch/out") == 8 ]] || fail "$what: the mail is not the dated line and 7 PROBLEM lines"
  [[ $locale == C.UTF-8 ]] || ! LC_ALL=C grep -qP '[\x00-\x09\x0b-\x1f\x7f]' "$scratch/out" ||
    fail "$what: the mail holds a control byte"
  [[ $locale == *CP437 || $locale == C.UTF-8 ]] || fit_for_any_terminal "$scratch/out" "$what"
done

# The log keeps what it held, its mode and its owner; a second day adds its line.
board_for 'ansi/\r\nlogon.ans\r\n' -
printf 'an older line\n' >"$log"
chmod 640 "$log"
[[ $(id -u) == 0 ]] && chown 65534:65534 "$log"
run_log 2026-12-21 -- --every-year
run_log 2026-12-22 -- --every-year
[[ $(sed -n 1p "$log") == "an older line" && $(wc -l <"$log") == 3 ]] ||
  fail "the log lost its old lines or lacks a day's"$'\n'"$(cat "$log")"
[[ $(stat -c %a "$log") == 640 ]] || fail "the log lost its mode 640"
# --log names another log; a crontab line that appends the standard output to
# the log itself, as the old ones did, gets each entry once.
run_log 2026-12-23 -- --every-year --log other.log
[[ $(wc -l <"$board/other.log") == 1 && $(wc -l <"$log") == 3 ]] || fail "--log other.log did not write other.log alone"
(cd "$board" && "${as_nobody[@]}" "$at_time" "2026-12-24 00:05:00" sh -c "$wrapper --every-year >>yulegram.log 2>&1")
[[ $(wc -l <"$log") == 4 ]] || fail "an old crontab line's log does not hold the day once"$'\n'"$(cat "$log")"
rm "$board/ansi/greet5.ans"
(cd "$board" && "${as_nobody[@]}" "$at_time" "2026-12-25 00:05:00" sh -c "$wrapper --every-year >>yulegram.log 2>&1")
[[ $(grep -c '^2026-12-25 ' "$log") == 1 && $(grep -c '^PROBLEM: ' "$log") == 1 ]] ||
  fail "an old crontab line's log does not hold a failed day once"$'\n'"$(cat "$log")"

for call in "--every-year extra" "--log" "--every-year --every-year" "--no-such-option"; do
  read -ra words <<<"$call"
  "$wrapper" "${words[@]}" >/dev/null 2>&1
  [[ $? == 2 ]] || fail "the wrong call '$call' does not end with status 2"
done

finish "yulegram-log"
