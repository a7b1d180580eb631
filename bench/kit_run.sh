#!/usr/bin/env bash
# Whole-process timing of the kit's daily run (yulegram-log --every-year, the
# log kept in the board) against the program's own daily run (yulegram ansi,
# its day set by libfaketime), both without a terminal and with output to
# /dev/null, on a scheduled and on an ordinary day; and the peak memory of each.
#   bash bench/kit_run.sh [build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../build}")
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cp -r "$here/../examples/board/." "$board"
cp "$board/logon.ans" "$board/logon.ans.everyday"  # the season's first copy has been
cd "$board"
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)"; exit 1; }
# shellcheck source=../tests/support/fake_clock.bash
source "$here/../tests/support/fake_clock.bash"
find_faketime || { echo "needs libfaketime for this machine's architecture"; exit 1; }
fake="env LD_PRELOAD=$faketime_library"
run_day() {
  # The log is cut back before each run, so that each adds one line to an empty one.
  hyperfine -N --warmup 20 --runs 300 --export-json "$board/$1.json" \
    --prepare "truncate -s 0 $board/yulegram.log" \
    -n kit "setsid -w $fake FAKETIME='$2' $build/yulegram-log --every-year" \
    -n yulegram "setsid -w $fake FAKETIME='$3' $build/yulegram ansi" >/dev/null
  python3 - "$board/$1.json" "$1" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
k, y = r["kit"]["mean"], r["yulegram"]["mean"]
print(f"{sys.argv[2]}: kit {k*1000:.2f} ms, yulegram ansi {y*1000:.2f} ms, ratio {k/y:.2f}")
PY
}
run_day scheduled "@2026-12-22 00:05:00" "@1992-12-22 00:05:00"
run_day ordinary "@2026-06-22 00:05:00" "@2026-06-22 00:05:00"
for what in "$build/yulegram ansi" "$build/yulegram-log --every-year"; do
  read -ra command <<<"$what"
  kb=$(setsid -w /usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null </dev/null | tail -1)
  echo "peak memory of ${what##*/}: ${kb} KB"
done
