#!/bin/bash
# examples/yulegram-log, the daily run's log wrapper: one dated line that says
# how the run went, the run's own text in UTF-8 without CR, and a status that
# is not 0 on a failed day.
#
#   log_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need iconv cmp

wrapper=$examples/yulegram-log
date_re='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}'

# case: date | YULCFG.DAT (printf format, "-" for none) | wrapper status | summary after "in BOARD: "
cases=(
  "1992-12-22|ansi/\r\nlogon.ans\r\n|0|screen copied"
  "2026-12-22|ansi/\r\nlogon.ans\r\n|0|nothing copied"
  "1992-12-22|ansi\r\nlogon.ans\r\n|1|FAILED: Cannot copy ansigreet3.ans: No such file or directory"
  "1992-12-22|my ansi/\r\nlogon.ans\r\n|1|FAILED: Copy needs a source and a destination"
  "1992-12-22|-|1|FAILED: File not found in module RERE     at address "
)
for entry in "${cases[@]}"; do
  IFS='|' read -r day config want_status want_summary <<<"$entry"
  board=$scratch/board
  new_board "$board"
  if [[ $config == - ]]; then rm "$board/YULCFG.DAT"; else printf '%b' "$config" >"$board/YULCFG.DAT"; fi
  (cd "$board" && at "$day 12:00:00" "$wrapper" >"$scratch/log" 2>&1)
  status=$?
  [[ $status == "$want_status" ]] || fail "$day, $config: status $status, not $want_status"

  head=$(head -n 1 "$scratch/log")
  prefix="$day 12:00:"
  [[ $head =~ ^$date_re" yulegram ansi in $board: " && $head == "$prefix"* &&
    ${head#*"in $board: "} == "$want_summary"* ]] ||
    fail "$day, $config: first line '$head' is not '$prefix.. +zone yulegram ansi in $board: $want_summary...'"
  [[ $(grep -cE "^$date_re " "$scratch/log") == 1 ]] || fail "$day, $config: not exactly one dated line"
  # The rest is what the program printed, converted: run it alone for comparison.
  (cd "$board" && at "$day 12:00:00" "$YULEGRAM" ansi </dev/null 2>&1) | iconv -f CP437 -t UTF-8 |
    tr -d '\r' >"$scratch/expected"
  tail -n +2 "$scratch/log" | cmp -s - "$scratch/expected" ||
    fail "$day, $config: the text after the dated line is not the run's text in UTF-8 without CR"
  ! grep -q $'\r' "$scratch/log" || fail "$day, $config: the log holds a CR"
  iconv -f UTF-8 -t UTF-8 "$scratch/log" >/dev/null 2>&1 || fail "$day, $config: the log is not UTF-8"
done

# The banner's middle dot (CP437 0xFA) reads as U+00B7 in the log.
grep -q $'Yulegram v4.1\xc2\xb7 November 30 1992' "$scratch/log" ||
  fail "the banner line does not carry the middle dot in UTF-8"

# A program that ends with a status of its own passes it on, with one dated line.
printf '#!/bin/sh\nexit 3\n' >"$scratch/ends-with-3"
chmod +x "$scratch/ends-with-3"
(cd "$scratch" && YULEGRAM=$scratch/ends-with-3 "$wrapper" >"$scratch/log" 2>&1)
status=$?
[[ $status == 3 ]] || fail "a program ending with status 3: the wrapper ended with $status"
grep -qE "^$date_re yulegram ansi in $scratch: FAILED: $scratch/ends-with-3 ended with status 3$" "$scratch/log" ||
  fail "a program ending with status 3: no dated FAILED line ($(head -n 1 "$scratch/log"))"

finish "yulegram-log"
