#!/bin/bash
# yulegram-preview: which greeting a day would bring, shown in UTF-8 with its
# colours, the configuration checks, and the real board left untouched.
#
#   preview_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need iconv cmp setpriv

preview=$kit/yulegram-preview
board=$scratch/board
chmod 755 "$scratch"

# The board's files with their bytes, to show that a preview changed nothing.
snapshot() { (cd "$board" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

# Runs the preview for day $1 on $board (--every-year first if given), as the
# user nobody when run as root (to whom every folder is writable); its output in
# $scratch/out, status in $status.
preview_of() {
  local runner=()
  [[ $(id -u) == 0 ]] && runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  snapshot >"$scratch/before"
  "${runner[@]}" "$preview" "$@" "$board" >"$scratch/out" 2>&1
  status=$?
  snapshot | cmp -s - "$scratch/before" || fail "preview $1 changed the board"
}
expect() {  # expect STATUS LINE...: the status, and each line somewhere in the output
  local want=$1 line
  shift
  [[ $status == "$want" ]] || fail "$what: status $status, not $want"
  for line in "$@"; do
    grep -qxF -- "$line" "$scratch/out" || fail "$what: no line '$line'"
  done
}
board_with() {  # a fresh board, writable by nobody, with YULCFG.DAT as printf '%b' of $1
  new_board "$board"
  printf '%b' "$1" >"$board/YULCFG.DAT"
  chown -R 65534:65534 "$board" 2>/dev/null || true
}

what="a scheduled day"
board_with 'ansi/\r\nlogon.ans\r\n'
preview_of 1992-12-22
expect 0 "On 1992-12-22 greet3.ans would be copied over logon.ans:" "The configuration is sound."
# After that line and an empty one comes the screen itself, in UTF-8 without
# CR, its colours kept, and the colours reset after it.
sed -n '/^On 1992-12-22 greet3.ans would be copied/,/^The configuration is sound\.$/p' "$scratch/out" |
  sed '1,2d;$d' >"$scratch/shown"
iconv -f CP437 -t UTF-8 "$examples/board/ansi/greet3.ans" | tr -d '\r' >"$scratch/greet3.utf8"
printf '\e[0m\n' >>"$scratch/greet3.utf8"
same "$scratch/shown" "$scratch/greet3.utf8" "$what: the screen shown is not greet3.ans in UTF-8 with its colours"

what="a day of this year's season"
preview_of --every-year 2026-12-22
expect 0 "The run on 2026-12-22 (run as 1992-12-22):" \
  "On 2026-12-22 (run as 1992-12-22) greet3.ans would be copied over logon.ans:" "The configuration is sound."
preview_of --every-year 2027-11-28
expect 0 "On 2027-11-28 (run as 1992-11-28) nothing would be copied: only the days from 29 November to 25 December have a greeting."
preview_of --every-year 2026-02-30
expect 2

what="absolute names"
board_with "$board/ansi/\\r\\n$board/logon.ans\\r\\n"
preview_of 1992-12-25
expect 0 "On 1992-12-25 greet6.ans would be copied over $board/logon.ans:"

# A terminal of another 8-bit character set (LANG=C) gets ASCII alone: the
# greeting's lines as '+', '-' and '|', its letters without their accents, its
# colours and cursor moves kept; the names from YULCFG.DAT likewise.
what="a greeting with box drawing, previewed in LANG=C"
board_with 'ansi/\r\n\xc4\x9blogon.ans\r\n'
printf '\e[1;33m\xc9\xcd\xcd\xbb\r\n\xba\x82\x9b\xba\e[2;1H\r\n\xc8\xcd\xcd\xbc\e[0m\e]0;T\a\x9d\r\n' \
  >"$board/ansi/greet3.ans"
LANG=C preview_of 1992-12-22
expect 0 "On 1992-12-22 greet3.ans would be copied over -clogon.ans:" "The configuration is sound." \
  "Greeting screens: 'ansi/'; logon screen: '-clogon.ans' (from $board/YULCFG.DAT)"
sed -n '/^On 1992-12-22 greet3.ans would be copied/,/^The configuration is sound\.$/p' "$scratch/out" |
  sed '1,2d;$d' >"$scratch/shown"
printf '\e[1;33m+--+\n|ec|\e[2;1H\n+--+\e[0mY\n\e[0m\n' >"$scratch/want"
same "$scratch/shown" "$scratch/want" "$what: the screen shown is not its ASCII stand-ins with its colours and moves"
fit_for_any_terminal "$scratch/out" "$what"
# In UTF-8 the same greeting keeps its glyphs.
what="the same greeting previewed in C.UTF-8"
preview_of 1992-12-22
grep -qxF $'\e[1;33m╔══╗' "$scratch/out" || fail "$what: the box's top is not in UTF-8"
expect 0 "On 1992-12-22 greet3.ans would be copied over ─¢logon.ans:"

what="an ordinary day"
board_with 'ansi/\r\nlogon.ans\r\n'
preview_of 2026-12-22
expect 0 "On 2026-12-22 nothing would be copied: only the days from 29 November to 25 December 1992 have a greeting."

what="a folder without its final /"
board_with 'ansi\r\nlogon.ans\r\n'
preview_of 1992-12-22
expect 1 "PROBLEM: the folder 'ansi' does not end with '/': the copy would look for 'ansigreet1.ans'" \
  "PROBLEM: the run fails on 1992-12-22: Cannot copy ansigreet3.ans: No such file or directory"

what="a missing screen and a logon folder that may not be written"
board_with 'ansi/\r\nlocked/logon.ans\r\n'
rm "$board/ansi/greet5.ans"
mkdir "$board/locked"
chmod 555 "$board/locked"
preview_of 1992-12-23
expect 1 "PROBLEM: ansi/greet5.ans is missing" \
  "PROBLEM: the logon screen locked/logon.ans cannot be written by $(id -un 65534 2>/dev/null || id -un): neither its folder locked nor the file itself is writable"

what="a logon screen written in place where its folder is locked"
board_with 'ansi/\r\nlocked/logon.ans\r\n'
mkdir "$board/locked"
cp "$board/logon.ans" "$board/locked/"
chown -R 65534:65534 "$board" 2>/dev/null || true
chmod 555 "$board/locked"
preview_of 1992-12-23
expect 0 "On 1992-12-23 greet4.ans would be copied over locked/logon.ans:"

what="a title sequence in the configuration"
board_with 'ansi/\e]0;PWNED\a\r\nlogon.ans\r\n'
preview_of 1992-12-22
expect 1 "Greeting screens: 'ansi/←]0;PWNED•'; logon screen: 'logon.ans' (from $board/YULCFG.DAT)" \
  "PROBLEM: the folder 'ansi/←]0;PWNED•' does not end with '/': the copy would look for 'ansi/←]0;PWNED•greet1.ans'"
! LC_ALL=C grep -q $'\e' "$scratch/out" || fail "$what: the preview printed the escape byte"

what="no configuration"
board_with ''
rm "$board/YULCFG.DAT"
preview_of 1992-12-22
expect 1 "PROBLEM: no readable YULCFG.DAT in $board: run yulegram setup there"

what="a day of the schedule whose copy copies nothing"
board_with 'ansi/\r\nlogon.ans\r\n'
rm "$board/ansi/greet1.ans"
preview_of --every-year 2027-11-29
expect 1 "PROBLEM: the run fails on 2027-11-29 (run as 1992-11-29): Cannot copy ansi/greet1.ans: No such file or directory"
! grep -q "would be copied" "$scratch/out" || fail "$what: the preview says what would be copied"

what="a greeting too big for the scratch board"
board_with 'ansi/\r\nlogon.ans\r\n'
truncate -s 1G "$board/ansi/greet3.ans"
preview_of 1992-12-22
expect 1 "PROBLEM: ansi/greet3.ans is over the preview's 4194304 bytes"
[[ $(find "${TMPDIR:-/tmp}" -maxdepth 1 -name 'yulegram-preview.*' 2>/dev/null | wc -l) == 0 ]] ||
  fail "$what: the scratch board was left behind"

what="a date that is none"
preview_of 1992-13-01
expect 2

finish "yulegram-preview"
