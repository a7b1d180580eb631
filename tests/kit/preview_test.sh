#!/bin/bash
# yulegram-preview: which greeting a day would bring, shown in UTF-8 with its
# colours, the configuration checks and the run in the board's own names, the
# real board left untouched, and the scratch boards of killed previews swept.
#
#   preview_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need iconv cmp setpriv mkfifo

preview=$kit/yulegram-preview
board=$scratch/board
chmod 755 "$scratch"
# The previews' scratch boards go here, where no other run's are.
export TMPDIR=$scratch/tmp
mkdir -m 1777 "$TMPDIR"
# As root, the previews run as nobody, to whom not every folder is writable.
runner=()
[[ $(id -u) == 0 ]] && runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# The board's files with their bytes, to show that a preview changed nothing.
snapshot() { (cd "$board" && find . -type f -print0 | sort -z | xargs -0 md5sum); }

# Runs the preview for day $1 on $board (--every-year first if given); its
# output in $scratch/out, status in $status. It leaves nothing in $TMPDIR.
preview_of() {
  local before name
  snapshot >"$scratch/before"
  before=" $(listing "$TMPDIR")"
  "${runner[@]}" "$preview" "$@" "$board" >"$scratch/out" 2>&1
  status=$?
  snapshot | cmp -s - "$scratch/before" || fail "preview $1 changed the board"
  for name in $(listing "$TMPDIR"); do
    [[ $before == *" $name "* ]] || fail "preview $1 left $name in $TMPDIR"
  done
}
expect() {  # expect STATUS LINE...: the status, and each line somewhere in the output
  local want=$1 line
  shift
  [[ $status == "$want" ]] || fail "$what: status $status, not $want"
  for line in "$@"; do
    grep -qxF -- "$line" "$scratch/out" || fail "$what: no line '$line'"
  done
}
lacks() {  # lacks TEXT...: no line of the output holds any of them
  local text
  for text in "$@"; do
    ! grep -qF -- "$text" "$scratch/out" || fail "$what: '$text' in $(grep -F -- "$text" "$scratch/out")"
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
expect 0 "On 1992-12-22 greet3.ans would be copied over logon.ans (the screen above)." \
  "The configuration is sound."
# First comes the screen itself, in UTF-8 without CR, its colours kept and
# reset after it, and then the configuration.
iconv -f CP437 -t UTF-8 "$examples/board/ansi/greet3.ans" | tr -d '\r' >"$scratch/greet3.utf8"
printf '\e[0m' >>"$scratch/greet3.utf8"
size=$(stat -c %s "$scratch/greet3.utf8")
head -c "$size" "$scratch/out" >"$scratch/shown"
same "$scratch/shown" "$scratch/greet3.utf8" "$what: the output does not start with greet3.ans in UTF-8 with its colours"
next=$(tail -c +$((size + 1)) "$scratch/out" | head -n 1)
[[ $next == "Greeting screens: 'ansi/'; logon screen: 'logon.ans' (from $board/YULCFG.DAT)" ]] ||
  fail "$what: after the screen comes '$next'"

what="a day of this year's season"
preview_of --every-year 2026-12-22
expect 0 "The run on 2026-12-22 (run as 1992-12-22):" \
  "On 2026-12-22 (run as 1992-12-22) greet3.ans would be copied over logon.ans (the screen above)." \
  "The configuration is sound."
preview_of --every-year 2027-11-28
expect 0 "On 2027-11-28 (run as 1992-11-28) nothing would be copied: only the days from 29 November to 25 December have a greeting."
preview_of --every-year 2026-02-30
expect 2

# The run's text names the board's folder and logon screen, not the scratch board's.
what="absolute names"
board_with "$board/ansi/\\r\\n$board/logon.ans\\r\\n"
preview_of 1992-12-25
expect 0 "On 1992-12-25 greet6.ans would be copied over $board/logon.ans (the screen above)." \
  "  Copying Screen from ($board/ansi/) to ($board/logon.ans) "
lacks "(ansi/)" "(logon.ans)"
for fault in missing unreadable; do
  what="absolute names and a greeting $fault"
  board_with "$board/ansi/\\r\\n$board/logon.ans\\r\\n"
  case $fault in
    missing) rm "$board/ansi/greet6.ans" && why="No such file or directory" ;;
    unreadable) chmod 000 "$board/ansi/greet6.ans" && why="Permission denied" ;;
  esac
  preview_of 1992-12-25
  expect 1 "On 1992-12-25 nothing would be copied: the run fails." \
    "  Cannot copy $board/ansi/greet6.ans: $why" \
    "PROBLEM: the run fails on 1992-12-25: Cannot copy $board/ansi/greet6.ans: $why"
  lacks "(ansi/)" "Cannot copy ansi/"
done

# A terminal of another 8-bit character set (LANG=C) gets ASCII alone: the
# greeting's lines as '+', '-' and '|', its letters without their accents, its
# colours and cursor moves kept; the names from YULCFG.DAT likewise.
what="a greeting with box drawing, previewed in LANG=C"
board_with 'ansi/\r\n\xc4\x9blogon.ans\r\n'
printf '\e[1;33m\xc9\xcd\xcd\xbb\r\n\xba\x82\x9b\xba\e[2;1H\r\n\xc8\xcd\xcd\xbc\e[0m\e]0;T\a\x9d\r\n' \
  >"$board/ansi/greet3.ans"
LANG=C preview_of 1992-12-22
expect 0 "On 1992-12-22 greet3.ans would be copied over -clogon.ans (the screen above)." \
  "The configuration is sound."
grep -qF "Greeting screens: 'ansi/'; logon screen: '-clogon.ans' (from $board/YULCFG.DAT)" "$scratch/out" ||
  fail "$what: the configuration line is not in ASCII stand-ins"
# The picture comes first, up to the configuration line.
awk '{ at = index($0, "Greeting screens: "); if (at) { printf "%s", substr($0, 1, at - 1); exit } print }' \
  "$scratch/out" >"$scratch/shown"
printf '\e[1;33m+--+\n|ec|\r\n+--+\e[0mY\n\e[0m' >"$scratch/want"
same "$scratch/shown" "$scratch/want" "$what: the screen shown is not its ASCII stand-ins with its colours and moves"
fit_for_any_terminal "$scratch/out" "$what"
# In UTF-8 the same greeting keeps its glyphs.
what="the same greeting previewed in C.UTF-8"
preview_of 1992-12-22
grep -qxF $'\e[1;33m╔══╗' "$scratch/out" || fail "$what: the box's top is not in UTF-8"
expect 0 "On 1992-12-22 greet3.ans would be copied over ─¢logon.ans (the screen above)."

what="an ordinary day"
board_with 'ansi/\r\nlogon.ans\r\n'
preview_of 2026-12-22
expect 0 "On 2026-12-22 nothing would be copied: only the days from 29 November to 25 December 1992 have a greeting."

what="a folder without its final /"
board_with 'ansi\r\nlogon.ans\r\n'
preview_of 1992-12-22
expect 1 "PROBLEM: the directory 'ansi' does not end with '/': the copy would look for 'ansigreet1.ans'" \
  "PROBLEM: the run fails on 1992-12-22: Cannot copy ansigreet3.ans: No such file or directory"

what="a missing screen and a logon folder that may not be written"
board_with 'ansi/\r\nlocked/logon.ans\r\n'
rm "$board/ansi/greet5.ans"
mkdir "$board/locked"
chmod 555 "$board/locked"
preview_of 1992-12-23
expect 1 "PROBLEM: ansi/greet5.ans is missing" \
  "PROBLEM: the logon screen locked/logon.ans cannot be written by $(id -un 65534 2>/dev/null || id -un): neither its directory locked nor the file itself is writable"

what="a logon screen written in place where its folder is locked"
board_with 'ansi/\r\nlocked/logon.ans\r\n'
mkdir "$board/locked"
cp "$board/logon.ans" "$board/locked/"
chown -R 65534:65534 "$board" 2>/dev/null || true
chmod 555 "$board/locked"
preview_of 1992-12-23
expect 0 "On 1992-12-23 greet4.ans would be copied over locked/logon.ans (the screen above)."

what="a title sequence in the configuration"
board_with 'ansi/\e]0;PWNED\a\r\nlogon.ans\r\n'
preview_of 1992-12-22
expect 1 "Greeting screens: 'ansi/←]0;PWNED•'; logon screen: 'logon.ans' (from $board/YULCFG.DAT)" \
  "PROBLEM: the directory 'ansi/←]0;PWNED•' does not end with '/': the copy would look for 'ansi/←]0;PWNED•greet1.ans'"
! LC_ALL=C grep -q $'\e' "$scratch/out" || fail "$what: the preview printed the escape byte"

# The run stops at reading YULCFG.DAT; nothing of the scratch board's shows.
for config in missing unreadable "one line" empty; do
  what="a YULCFG.DAT $config"
  board_with 'ansi/\r\nlogon.ans\r\n'
  problem="YULCFG.DAT does not hold two lines ended by CR LF"
  case $config in
    missing) rm "$board/YULCFG.DAT" && problem="no YULCFG.DAT in $board: run yulegram setup there, or the command in the board's directory" ;;
    unreadable) chmod 000 "$board/YULCFG.DAT" && problem="YULCFG.DAT in $board cannot be read" ;;
    "one line") printf 'ansi/\r\n' >"$board/YULCFG.DAT" ;;
    empty) : >"$board/YULCFG.DAT" ;;
  esac
  preview_of 1992-12-22
  expect 1 "On 1992-12-22 nothing would be copied: the run stops at reading YULCFG.DAT." \
    "PROBLEM: $problem" "1 problem(s) found."
  lacks "Cannot copy" "ansigreet" "logon.ans" "The run on"
done

# The daily run puts the everyday screen back on the first day after the season.
board_with 'ansi/\r\nlogon.ans\r\n'
ends="the season ends: the daily run"
back="puts the everyday screen it kept back over logon.ans."
for day in 1992-12-26 --every-year=2026-12-26 2026-12-26 1992-12-25 1992-12-27 --every-year=2027-12-27; do
  what="the season's end on $day"
  read -ra words <<<"${day/=/ }"
  preview_of "${words[@]}"
  case $day in
    1992-12-26) expect 0 "On 1992-12-26 $ends (yulegram-log) $back" ;;
    --every-year=2026-12-26)
      expect 0 "On 2026-12-26 (run as 1992-12-26) $ends (yulegram-log --every-year) $back" ;;
    *)
      expect 0
      lacks "season ends"
      ;;
  esac
done

what="a day of the schedule whose copy copies nothing"
board_with 'ansi/\r\nlogon.ans\r\n'
rm "$board/ansi/greet1.ans"
preview_of --every-year 2027-11-29
expect 1 "PROBLEM: the run fails on 2027-11-29 (run as 1992-11-29): Cannot copy ansi/greet1.ans: No such file or directory"
expect 1 "On 2027-11-29 (run as 1992-11-29) nothing would be copied: the run fails."
lacks "greet1.ans would be copied"

what="a greeting too big for the scratch board"
board_with 'ansi/\r\nlogon.ans\r\n'
truncate -s 1G "$board/ansi/greet3.ans"
preview_of 1992-12-22
expect 1 "PROBLEM: ansi/greet3.ans is over the preview's 4194304 bytes"

# --- the scratch boards of killed previews ----------------------------------------
# A preview with a greeting bigger than a pipe holds, whose output goes to a
# pipe that nobody reads yet: it stops in its first write, the picture's, with
# its scratch board made. Its pid in $held; fd 3 holds the pipe.
preview_held() {
  local tries=0
  rm -f "$scratch/pipe"
  mkfifo "$scratch/pipe"
  exec 3<>"$scratch/pipe"
  "${runner[@]}" "$preview" 1992-12-22 "$board" >"$scratch/pipe" 2>&1 3<&- &
  held=$!
  until [[ $(cat "/proc/$held/wchan" 2>/dev/null) == *pipe_write ]]; do
    if ((++tries > 1200)) || ! kill -0 "$held" 2>/dev/null; then
      fail "$what: the preview never stopped in its write"
      return 1
    fi
    sleep 0.05
  done
}
# The one scratch board in $TMPDIR, or a failure.
the_board() {
  local found=("$TMPDIR"/yulegram-preview.*)
  [[ ${#found[@]} == 1 && -e ${found[0]} ]] || fail "$what: in $TMPDIR: $(listing "$TMPDIR")"
  echo "${found[0]}"
}
board_with 'ansi/\r\nlogon.ans\r\n'
yes 'Jingle bells, jingle bells, jingle all the way: a line of a greeting too long to read' |
  head -c 300000 | sed 's/$/\r/' >"$board/ansi/greet3.ans"

what="a preview killed during its run"
if preview_held; then
  dead=$(the_board)
  [[ -f $dead/YULCFG.DAT && -f $dead/ansi/greet3.ans && -f $dead/logon.ans ]] ||
    fail "$what: its scratch board holds $(find "$dead" 2>&1)"
  kill -9 "$held"
  wait "$held" 2>/dev/null
  exec 3<&-
  [[ -d $dead ]] || fail "$what: no scratch board left behind to sweep"
  preview_of 1992-12-22
  [[ $(listing "$TMPDIR") == "" ]] || fail "$what: the next preview left $(listing "$TMPDIR")"
fi

what="a live preview's scratch board"
if preview_held; then
  live=$(the_board)
  preview_of 1992-12-22
  [[ -f $live/ansi/greet3.ans ]] || fail "$what: another preview took it: $(listing "$TMPDIR")"
  exec 4<"$scratch/pipe" 3<&-
  cat <&4 >"$scratch/held.out"
  exec 4<&-
  wait "$held" 2>/dev/null
  status=$?
  [[ $status == 0 ]] || fail "$what: the live preview ended with $status"
  grep -qxF "On 1992-12-22 greet3.ans would be copied over logon.ans (the screen above)." "$scratch/held.out" ||
    fail "$what: the live preview's report is cut short"
  [[ ! -e $live ]] || fail "$what: the live preview left its own board"
fi

# Only the runner's own folders of the exact form that no live preview holds
# are swept; links are not followed.
what="what the sweep leaves alone"
runner_uid=$(id -u)
[[ $runner_uid == 0 ]] && runner_uid=65534
plant() {  # plant NAME: a folder of the runner's in $TMPDIR, with a file
  mkdir -p "$TMPDIR/$1"
  echo kept >"$TMPDIR/$1/YULCFG.DAT"
  chown -R "$runner_uid" "$TMPDIR/$1"
}
digits=0123456789abcdef
kept=("yulegram-preview.0123456789ABCDEF" "yulegram-preview.${digits:1}" "yulegram-preview.${digits}0"
  "yulegram-preview.1234.0a1b2c3d" "yulegram-preview-$digits" "my-yulegram-preview.$digits")
for name in "${kept[@]}" elsewhere; do plant "$name"; done
ln -s "$TMPDIR/elsewhere" "$TMPDIR/yulegram-preview.fedcba9876543210"
plant "yulegram-preview.$digits"
if [[ $(id -u) == 0 ]]; then
  # Root's, and open to anybody: nobody could empty it.
  mkdir -m 777 "$TMPDIR/yulegram-preview.00000000000000aa"
  echo kept >"$TMPDIR/yulegram-preview.00000000000000aa/YULCFG.DAT"
  chmod 666 "$TMPDIR/yulegram-preview.00000000000000aa/YULCFG.DAT"
  kept+=(yulegram-preview.00000000000000aa)
fi
preview_of 1992-12-22
for name in "${kept[@]}" elsewhere; do
  [[ -f $TMPDIR/$name/YULCFG.DAT ]] || fail "$what: $name was swept"
done
[[ -L $TMPDIR/yulegram-preview.fedcba9876543210 ]] || fail "$what: the link was swept"
[[ ! -e $TMPDIR/yulegram-preview.$digits ]] || fail "$what: the dead board of the runner's was not swept"

what="a date that is none"
preview_of 1992-13-01
expect 2

finish "yulegram-preview"
