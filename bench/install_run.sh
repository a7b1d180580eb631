#!/usr/bin/env bash
# Whole-process timing of the daily install run against a shell script doing the
# same job, both without a terminal and with output to /dev/null, on a scheduled
# day (faketime for both) and on an ordinary day. Also the peak memory of each.
#   bash bench/install_run.sh [build/yulegram]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(realpath "${1:-$here/../build/yulegram}")
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
cp -r "$here/../examples/board/." "$board"
cd "$board"
for tool in hyperfine faketime; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install $tool)"; exit 1; }
done
script="sh $here/install_reference.sh"
# libfaketime preloaded by hand: the faketime wrapper itself fails now and then
# when run hundreds of times in a row (its semaphore names collide).
# shellcheck source=../tests/support/fake_clock.bash
source "$here/../tests/support/fake_clock.bash"
find_faketime || { echo "needs libfaketime for this machine's architecture"; exit 1; }
fake="env LD_PRELOAD=$faketime_library"
run_day() {
  hyperfine -N --warmup 20 --runs 300 --export-json "$board/$1.json" \
    -n yulegram "setsid -w $fake FAKETIME='$2' $binary ansi" \
    -n script "setsid -w $fake FAKETIME='$2' $script" >/dev/null
  python3 - "$board/$1.json" "$1" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
y, s = r["yulegram"]["mean"], r["script"]["mean"]
print(f"{sys.argv[2]}: yulegram {y*1000:.2f} ms, script {s*1000:.2f} ms, ratio {y/s:.3f}")
PY
}
run_day scheduled "@1992-12-22 12:00:00"
run_day ordinary "@2026-12-22 12:00:00"
for what in "$binary ansi" "$script"; do
  read -ra command <<<"$what"
  kb=$(setsid -w /usr/bin/time -f %M "${command[@]}" 2>&1 >/dev/null </dev/null | tail -1)
  echo "peak memory of ${what##*/}: ${kb} KB"
done
