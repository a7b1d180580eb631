#!/bin/bash
# examples/yulegram-log, the daily run's log wrapper: one dated line that says
# how the run went (and as which day of 1992 it ran with --every-year), a
# PROBLEM: line for each fault of the configuration, the run's own text in
# UTF-8 without CR and without a raw control byte, and a status that is not 0
# on a failed day.
#
#   log_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need iconv cmp od

wrapper=$examples/yulegram-log
date_re='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}'
# A copy child that dies without a word, as one killed by the OOM killer.
printf '#!/bin/sh\nkill -KILL $$\n' >"$scratch/dying-interpreter"
chmod +x "$scratch/dying-interpreter"

# As nobody when run as root, to whom every folder is writable.
as_nobody=() runner_name=$(id -un)
[[ $(id -u) == 0 ]] && as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups) runner_name=$(id -un 65534)
# at_time with timeout as the clock's first process, as lib.sh's at has it, for
# a command that runs as another user.
at_time=$source/tests/support/at_time
chmod 755 "$scratch"

# The board for a case: a fresh copy of the example with YULCFG.DAT as printf
# '%b' of $1 ("-" for none), changed as $2 says.
board_for() {
  board=$scratch/board
  new_board "$board"
  if [[ $1 == - ]]; then rm "$board/YULCFG.DAT"; else printf '%b' "$1" >"$board/YULCFG.DAT"; fi
  case $2 in
    no-greet5) rm "$board/ansi/greet5.ans" ;;
    locked) mkdir "$board/locked" && chmod 555 "$board/locked" ;;
  esac
}

# case: wrapper option | date | YULCFG.DAT | board change | interpreter | status | PROBLEM: lines |
# first line after "in BOARD", with RUN for " (run as 1992-MM-DD 12:00:SS)", * at the end for any
# text
cases=(
  "|1992-12-22|ansi/\r\nlogon.ans\r\n|-|-|0|0|: screen copied: greet3.ans"
  "|2026-12-22|ansi/\r\nlogon.ans\r\n|-|-|0|0|: nothing copied"
  "--every-year|2026-12-22|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: screen copied: greet3.ans"
  "--every-year|2031-11-29|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: screen copied: greet1.ans"
  "--every-year|2026-11-28|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: nothing copied"
  "--every-year|2028-02-29|ansi/\r\nlogon.ans\r\n|-|-|0|0|RUN: nothing copied"
  "|1992-12-22|ansi\r\nlogon.ans\r\n|-|-|1|1|: FAILED: Cannot copy ansigreet3.ans: No such file or directory"
  "|1992-12-22|my ansi/\r\nlogon.ans\r\n|-|-|1|7|: FAILED: Copy needs a source and a destination"
  "|1992-12-22|-|-|-|1|1|: FAILED: File not found in module RERE     at address *"
  "|1992-12-22|ansi/\r\nlogon.ans\r\n|-|dying|1|0|: FAILED: 1992-12-22 is a day of the schedule, but the run printed no \"1 file copied\""
  "--every-year|2026-12-22|ansi/\r\nlogon.ans\r\n|-|dying|1|0|RUN: FAILED: 1992-12-22 is a day of the schedule, but the run printed no \"1 file copied\""
  "--every-year|2026-06-01|ansi/\r\nlogon.ans\r\n|no-greet5|-|1|1|RUN: FAILED: 1 problem(s) in the configuration; nothing copied"
  "|2026-06-01|ansi/\r\nlocked/logon.ans\r\n|locked|-|1|1|: FAILED: 1 problem(s) in the configuration; nothing copied"
  "--every-year|2026-12-22|ansi/\e]0;PWNED\a\r\nlogon.ans\r\n|-|-|1|8|RUN: FAILED: Cannot copy ansi/←]0;PWNED•greet3.ans: No such file or directory"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r option day config change interpreter want_status want_problems want_line <<<"$entry"
  what="${option:+$option }$day, $config${change/#-/}"
  [[ $interpreter == dying ]] && what+=", a copy child killed"
  board_for "$config" "$change"
  runner=(env -u COMSPEC)
  [[ $interpreter == dying ]] && runner=(env COMSPEC="$scratch/dying-interpreter")
  [[ $(id -u) == 0 ]] && chown -R 65534:65534 "$board"
  runner+=("${as_nobody[@]}")
  (cd "$board" && "${runner[@]}" "$at_time" "$day 12:00:00" timeout --foreground 120 "$wrapper" ${option:+"$option"} >"$scratch/log" 2>&1)
  status=$?
  [[ $status == "$want_status" ]] || fail "$what: status $status, not $want_status"$'\n'"$(cat "$scratch/log")"

  # the seconds and the zone as SS and ZONE
  head=$(head -n 1 "$scratch/log" | sed -E 's/12:00:[0-9]{2}/12:00:SS/g; s/^([^ ]+ [^ ]+) [+-][0-9]{4} /\1 ZONE /')
  want_line=${want_line/#RUN/ (run as 1992-${day#*-} 12:00:SS)}
  # shellcheck disable=SC2053 # a case's line ending in * is a prefix
  [[ $head == "$day 12:00:SS ZONE yulegram ansi in $board"$want_line ]] ||
    fail "$what: first line '$head' is not '$day 12:00:SS ZONE yulegram ansi in $board$want_line'"
  [[ $(grep -cE "^$date_re " "$scratch/log") == 1 ]] || fail "$what: not exactly one dated line"
  # The log holds no control byte but the LFs that end its lines.
  [[ $(LC_ALL=C tr -d '\n' <"$scratch/log" | LC_ALL=C tr -d '\040-\176\200-\377' | wc -c) == 0 ]] ||
    fail "$what: the log holds a control byte: $(LC_ALL=C tr -d '\n\040-\176\200-\377' <"$scratch/log" | od -An -tx1)"
  iconv -f UTF-8 -t UTF-8 "$scratch/log" >/dev/null 2>&1 || fail "$what: the log is not UTF-8"
  problems=$(grep -c '^PROBLEM: ' "$scratch/log")
  [[ $problems == "$want_problems" ]] || fail "$what: $problems PROBLEM: lines, not $want_problems"
done

# What the lines say, for the two boards with a fault; and the run's text
# after them, the program's own, converted: the board with a missing screen
# is run alone for comparison.
board_for 'ansi/\r\nlocked/logon.ans\r\n' locked
[[ $(id -u) == 0 ]] && chown -R 65534:65534 "$board"
(cd "$board" && "${as_nobody[@]}" "$at_time" "2026-06-01 12:00:00" timeout --foreground 120 "$wrapper" >"$scratch/log")
grep -qxF "PROBLEM: the logon screen locked/logon.ans cannot be written by $runner_name: neither its folder locked nor the file itself is writable" \
  "$scratch/log" || fail "a locked logon folder: no PROBLEM line that says so"$'\n'"$(cat "$scratch/log")"
board_for 'ansi/\r\nlogon.ans\r\n' no-greet5
(cd "$board" && at "2026-12-22 12:00:00" "$wrapper" --every-year >"$scratch/log")
[[ $(sed -n 2p "$scratch/log") == "PROBLEM: ansi/greet5.ans is missing" ]] ||
  fail "a missing screen: the second line is not its PROBLEM line"$'\n'"$(cat "$scratch/log")"
(cd "$board" && at "1992-12-22 12:00:00" "$YULEGRAM" ansi </dev/null 2>&1) | iconv -f CP437 -t UTF-8 |
  tr -d '\r' >"$scratch/expected"
tail -n +3 "$scratch/log" | cmp -s - "$scratch/expected" ||
  fail "the text after the dated line and the PROBLEM line is not the run's text in UTF-8 without CR"
# The banner's middle dot (CP437 0xFA) reads as U+00B7 in the log.
grep -q $'Yulegram v4.1\xc2\xb7 November 30 1992' "$scratch/log" ||
  fail "the banner line does not carry the middle dot in UTF-8"

# A title sequence in YULCFG.DAT reaches the log as the glyphs a screen shows.
board_for 'ansi/\e]0;PWNED\a\r\nlogon.ans\r\n' -
(cd "$board" && at "1992-12-22 12:00:00" "$wrapper" >"$scratch/log")
grep -qxF "Copying Screen from (ansi/←]0;PWNED•) to (logon.ans) " "$scratch/log" ||
  fail "the configured title sequence does not show as glyphs"$'\n'"$(cat "$scratch/log")"

# A program that ends with a status of its own passes it on, with one dated line.
printf '#!/bin/sh\nexit 3\n' >"$scratch/ends-with-3"
chmod +x "$scratch/ends-with-3"
new_board "$scratch/board"
(cd "$scratch/board" && YULEGRAM=$scratch/ends-with-3 "$wrapper" >"$scratch/log" 2>&1)
status=$?
[[ $status == 3 ]] || fail "a program ending with status 3: the wrapper ended with $status"
grep -qE "^$date_re yulegram ansi in $scratch/board: FAILED: $scratch/ends-with-3 ended with status 3$" "$scratch/log" ||
  fail "a program ending with status 3: no dated FAILED line ($(head -n 1 "$scratch/log"))"
"$wrapper" --every-year extra >/dev/null 2>&1
[[ $? == 2 ]] || fail "a wrong call does not end with status 2"

finish "yulegram-log"
