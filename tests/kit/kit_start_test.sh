#!/bin/bash
# The kit's start: a command that cron or a crontab line starts with one of its
# standard handles closed works as it does with all three open, and no file it
# opens takes the closed handle's number, so that what it writes there goes
# nowhere; a --log= that names no file is a wrong call.
#
#   kit_start_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need cmp diff md5sum sed

board=$scratch/board
# The scratch files of the day's run go here: a named one left would show.
export TMPDIR=$scratch/tmp
mkdir "$TMPDIR"
date_re='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}'

# The board's files with their bytes, the log's dates taken out.
snapshot() {
  (cd "$board" && find . -type f ! -name yulegram.log -print0 | sort -z | xargs -0 md5sum)
  [[ ! -f $board/yulegram.log ]] || sed -E "s/^$date_re /DATE /" "$board/yulegram.log"
}

# run_closed NAME HANDLE YULCFG COMMAND...: COMMAND in a fresh board whose
# YULCFG.DAT is printf '%b' of YULCFG, with standard handle HANDLE closed (-
# for none; standard input is /dev/null otherwise). What came of it goes to
# $scratch/NAME: its status, the standard output and error it had (the
# closed one's file stays empty) and the board's files.
run_closed() {
  local name=$1 handle=$2 config=$3 dir=$scratch/$1
  shift 3
  new_board "$board"
  printf '%b' "$config" >"$board/YULCFG.DAT"
  mkdir "$dir"
  : >"$dir/out"
  : >"$dir/err"
  case $handle in
    -) (cd "$board" && "$@" </dev/null >"$dir/out" 2>"$dir/err") ;;
    0) (cd "$board" && "$@" <&- >"$dir/out" 2>"$dir/err") ;;
    1) (cd "$board" && "$@" </dev/null >&- 2>"$dir/err") ;;
    2) (cd "$board" && "$@" </dev/null >"$dir/out" 2>&-) ;;
  esac
  echo $? >"$dir/status"
  sed -i -E "s/^$date_re /DATE /" "$dir/out" "$dir/err"
  snapshot >"$dir/board"
  [[ -z $(listing "$TMPDIR") ]] || fail "$name left $(listing "$TMPDIR")in TMPDIR"
  rm -rf "${TMPDIR:?}"/* "${TMPDIR:?}"/.[!.]*
}

# case: name | YULCFG.DAT | command and its arguments, from the kit's folder
cases=(
  "a good day's log|ansi/\r\nlogon.ans\r\n|yulegram-log"
  "a failed day's log|ansi/\nlogon.ans\r\n|yulegram-log"
  "the season's save|ansi/\r\nlogon.ans\r\n|yulegram-season save"
  "a preview|ansi/\r\nlogon.ans\r\n|yulegram-preview 1992-12-22 ."
)
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r what config command <<<"$entry"
  read -ra words <<<"$command"
  words[0]=$kit/${words[0]}
  n=$((n + 1))
  run_closed "$n-open" - "$config" "${words[@]}"
  for handle in 0 1 2; do
    run_closed "$n-$handle" "$handle" "$config" "${words[@]}"
    for part in status board out err; do
      [[ $part == out && $handle == 1 || $part == err && $handle == 2 ]] && continue
      cmp -s "$scratch/$n-open/$part" "$scratch/$n-$handle/$part" ||
        fail "$what with standard handle $handle closed: its $part is not as with all open:"$'\n'"$(diff "$scratch/$n-open/$part" "$scratch/$n-$handle/$part")"
    done
  done
done
# What the cases compare against: each command did its work.
[[ $(cat "$scratch/1-open/status") == 0 && $(tail -n1 "$scratch/1-open/board") == *": nothing copied" ]] ||
  fail "a good day's log: $(cat "$scratch/1-open/board")"
[[ $(cat "$scratch/2-open/status") == 1 && $(grep -c '^PROBLEM: ' "$scratch/2-open/out") -ge 1 ]] ||
  fail "a failed day's log printed no PROBLEM: line"
grep -q 'logon.ans.everyday$' "$scratch/3-open/board" || fail "the season's save kept no copy"
grep -qxF "On 1992-12-22 greet3.ans would be copied over logon.ans (the screen above)." "$scratch/4-open/out" ||
  fail "the preview did not show greet3.ans"

# --log= names no file: a wrong call, and nothing is written.
for command in yulegram-log "yulegram-season save"; do
  read -ra words <<<"$command"
  new_board "$board"
  before=$(snapshot)
  (cd "$board" && "$kit/${words[0]}" "${words[@]:1}" --log= >"$scratch/out" 2>"$scratch/err")
  status=$?
  [[ $status == 2 ]] || fail "$command --log= ends with status $status, not 2"
  grep -q '^usage: ' "$scratch/err" || fail "$command --log= gave no usage line"
  [[ $(snapshot) == "$before" ]] || fail "$command --log= changed the board"
done

finish "the kit's start"
