#!/usr/bin/env bash
# The daily run against its two yardsticks, each a whole process from exec to
# exit: `yulegram ansi` against the durable shell script (install_durable.sh)
# and against the floor (daily_floor.c, built into BUILD/bench/daily_floor by the
# release preset), on a day without a copy (2026-12-22) and on a copy day
# (1992-12-22). Prints the four ratios with each side's time, then each side's
# peak memory, and with strace its system calls, with the program's and the
# floor's calls on the copy day by kind and by name.
#
#   bash bench/daily_floor.sh [BUILD [ROUNDS [RUNS]]]    (build/, 31 rounds, 5 runs)
#
# Every side runs as `env LD_PRELOAD=libfaketime FAKETIME=...`: the same clock
# and the same wrapper for all. "env alone" (env with nothing to run: a process
# started and ended, the wrapper's exec) is timed too, and each ratio is shown
# again from the sides' median times with its time taken off both: the ratio of
# what each does beyond being a process. No side has a controlling terminal
# (setsid) and all output goes to /dev/null. The board is a copy of
# examples/board in a folder of $TMPDIR, whose file system is printed: only on a
# disk does the fsync cost what it costs a board. As root, all of it runs with
# a /dev/shm of its own (below).
#
# The time is taken in ROUNDS rounds, each one hyperfine -N with RUNS runs (and
# one warm-up) of each side, the sides one after the other and their order
# reversed every other round. A round gives each side the median of its runs; a
# ratio is the program's median over the yardstick's in the same round, and what
# is printed is the median of the rounds' ratios, with their quartiles. Sides
# timed within a second of each other share the load of that moment, and the
# median drops the rounds that a burst of another's build or sync hit; one long
# hyperfine of many runs times all of one side before the next, so a burst
# lands on one side alone and moves the ratio.
#
# Before any timing, the three sides run once on every day of the season and on
# the days around it: the floor must print the bytes the program prints, and
# each must leave the board (its file names, the logon screen's bytes) as the
# program does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
rounds=${2:-31}
runs=${3:-5}
[[ $rounds =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]] ||
  { echo "usage: bash bench/daily_floor.sh [BUILD [ROUNDS [RUNS]]]" >&2; exit 2; }
program=$build/yulegram
floor=$build/bench/daily_floor
for tool in hyperfine python3 setsid; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install $tool)" >&2; exit 1; }
done
[[ -x $program && -x $floor ]] || {
  echo "needs $program and $floor: cmake --preset release && cmake --build --preset release" >&2
  exit 1
}
# shellcheck source=../tests/support/fake_clock.bash
source "$here/../tests/support/fake_clock.bash"
find_faketime || { echo "needs libfaketime for this machine's architecture" >&2; exit 1; }
# As root, the runs get a /dev/shm of their own: where a run's pid meets the
# clock's names that another suite's killed run left, libfaketime goes without
# its shared clock, 25 system calls fewer, or fails the run.
own_shm_as_root "$0" "$@"
report=$here/daily_floor_report.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
board=$work/board

no_copy_day='2026-12-22 12:00:00'
copy_day='1992-12-22 12:00:00'
sides=(yulegram 'durable script' floor)

fresh_board() {
  rm -rf "$board"
  cp -r "$here/../examples/board" "$board"
}

# side_argv SIDE [WHEN]: the side's command line, in argv; with WHEN, under the
# fake clock set to it (which env alone never is).
side_argv() {
  case $1 in
    yulegram) argv=("$program" ansi) ;;
    'durable script') argv=(sh "$here/install_durable.sh") ;;
    floor) argv=("$floor") ;;
    'env alone') argv=(env) ;;
  esac
  [[ -z ${2:-} || $1 == 'env alone' ]] ||
    argv=(env LD_PRELOAD="$faketime_library" FAKETIME="@$2" "${argv[@]}")
}

# run_once SIDE WHEN OUT: one run in the board, its output in OUT.
run_once() {
  side_argv "$1" "$2"
  (cd "$board" && setsid -w "${argv[@]}" >"$3" 2>&1 </dev/null) ||
    { echo "$1 failed on $2:" >&2; cat "$3" >&2; exit 1; }
}

# check_day WHEN: the yardsticks do the program's job on that day.
check_day() {
  local side
  for side in "${sides[@]}"; do
    fresh_board
    run_once "$side" "$1" "$work/out.$side"
    (cd "$board" && ls -A && cat logon.ans) >"$work/board.$side"
  done
  cmp -s "$work/out.yulegram" "$work/out.floor" ||
    { echo "the floor does not print what the program prints on $1" >&2; exit 1; }
  for side in floor 'durable script'; do
    cmp -s "$work/board.yulegram" "$work/board.$side" ||
      { echo "the $side leaves another board than the program on $1" >&2; exit 1; }
  done
}

check_season() {
  local i day days=(1992-11-28 1992-12-26 1993-11-29 "${no_copy_day% *}")
  for i in {0..26}; do days+=("$(date -u -d "1992-11-29 + $i days" +%F)"); done
  for day in "${days[@]}"; do
    check_day "$day 12:00:00"
  done
}

# time_day LABEL WHEN: the rounds of one day, and their ratios.
time_day() {
  local round side order results=()
  fresh_board
  for ((round = 0; round < rounds; round++)); do
    order=('durable script' yulegram floor 'env alone')
    ((round % 2 == 0)) || order=('env alone' floor yulegram 'durable script')
    local commands=()
    for side in "${order[@]}"; do
      side_argv "$side" "$2"
      commands+=(-n "$side" "${argv[*]@Q}")
    done
    results+=("$work/$1.$round.json")
    # hyperfine's warnings of outliers and slow first runs are what the rounds are for.
    (cd "$board" && setsid -w hyperfine -N --style none --warmup 1 --runs "$runs" \
      --export-json "${results[-1]}" "${commands[@]}" </dev/null >/dev/null 2>"$work/warnings") ||
      { cat "$work/warnings" >&2; exit 1; }
  done
  python3 "$report" ratios "$1 ($(date -u -d "${2% *}" +%F))" "${results[@]}"
}

# peak_kb SIDE WHEN: the side's peak resident memory in KB (for the script, that
# of its largest process), the median of 5 runs: it moves by a few hundred KB
# from run to run.
peak_kb() {
  side_argv "$1" "$2"
  for _ in 1 2 3 4 5; do
    (cd "$board" && setsid -w /usr/bin/time -o "$work/kb" -f %M "${argv[@]}" \
      >/dev/null 2>&1 </dev/null)
    tail -1 "$work/kb"
  done | sort -n | sed -n 3p
}

# trace SIDE WHEN FILE: the side's system calls, of all its processes, in FILE.
trace() {
  side_argv "$1"
  (cd "$board" && setsid -w strace -f -qq -o "$3" -E LD_PRELOAD="$faketime_library" \
    -E FAKETIME="@$2" "${argv[@]}" >/dev/null 2>&1 </dev/null)
}

check_season
echo "board on $(findmnt -no FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")," \
  "$rounds rounds of $runs runs a side; times are the median of the rounds' medians," \
  "a ratio the median of the rounds' ratios"
echo "checked: on the season's 27 days and 4 others, the floor prints the program's bytes" \
  "and leaves its board, and so does the durable script"
time_day 'no copy' "$no_copy_day"
time_day 'copy' "$copy_day"

if [[ -x /usr/bin/time ]]; then
  printf '%-16s %8s %8s\n' 'peak memory, KB' 'no copy' 'copy'
  for side in "${sides[@]}"; do
    fresh_board
    printf '  %-14s %8s %8s\n' "$side" "$(peak_kb "$side" "$no_copy_day")" \
      "$(peak_kb "$side" "$copy_day")"
  done
else
  echo "peak memory: needs /usr/bin/time (apt-get install time)"
fi

if command -v strace >/dev/null; then
  printf '%-16s %8s %8s\n' 'system calls' 'no copy' 'copy'
  for side in "${sides[@]}"; do
    fresh_board
    trace "$side" "$no_copy_day" "$work/trace.$side.no-copy"
    trace "$side" "$copy_day" "$work/trace.$side.copy"
    printf '  %-14s %8s %8s\n' "$side" "$(python3 "$report" count "$work/trace.$side.no-copy")" \
      "$(python3 "$report" count "$work/trace.$side.copy")"
  done
  echo "the copy day's system calls, strace -f:"
  python3 "$report" calls yulegram="$work/trace.yulegram.copy" floor="$work/trace.floor.copy"
else
  echo "system calls: needs strace (apt-get install strace)"
fi
