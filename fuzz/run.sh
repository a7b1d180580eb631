#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*_fuzz.cc) in the fuzz preset (build-fuzz/) and
# runs each of them for a while. The test command runs each for a few seconds
# only (ctest --preset fuzz); this is for longer runs.
#
#   fuzz/run.sh [SECONDS] [NAME...]
#
# SECONDS is the time per target (60 unless given); NAMEs pick targets by the
# file name without _fuzz.cc (read_line, key_decoder, ...), all of them if none.
#
# Corpus: fuzz/corpus/NAME/ holds a few small seeds and is only read. What a run
# finds goes to the working corpus build-fuzz/fuzz/corpus/NAME/, which is kept
# from run to run and is not to be committed; copy a single input from it to
# fuzz/corpus/NAME/ when it deserves to be a seed.
#
# A crash, a leak, undefined behaviour or a hang (over 10 s for one input) stops
# that target; the input is saved in build-fuzz/fuzz/crashes/NAME/ and the log
# in build-fuzz/fuzz/logs/NAME.log. The other targets still run; the script then
# exits with 1. Reproduce with: build-fuzz/fuzz/NAME_fuzz CRASH_FILE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build-fuzz/fuzz

seconds=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if [[ $# -gt 0 && $1 == -* ]]; then
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
  exit 2
fi

# --- which targets ---------------------------------------------------------------
names=()
for file in "$here"/*_fuzz.cc; do
  [[ -e $file ]] || continue
  name=$(basename "$file" _fuzz.cc)
  if [[ $# -eq 0 ]] || printf '%s\n' "$@" | grep -qxF "$name"; then
    names+=("$name")
  fi
done
for wanted in "$@"; do
  [[ -f $here/${wanted}_fuzz.cc ]] || { echo "fuzz/run.sh: no fuzz/${wanted}_fuzz.cc" >&2; exit 2; }
done
if [[ ${#names[@]} -eq 0 ]]; then
  echo "fuzz/run.sh: no fuzz targets (fuzz/*_fuzz.cc)" >&2
  exit 2
fi

# --- build -----------------------------------------------------------------------
targets=()
for name in "${names[@]}"; do targets+=("${name}_fuzz"); done
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target "${targets[@]}")

# --- run -------------------------------------------------------------------------
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=()
report=()
for name in "${names[@]}"; do
  work="$build/corpus/$name"
  crashes="$build/crashes/$name"
  log="$build/logs/$name.log"
  mkdir -p "$work" "$crashes" "$build/logs"
  corpora=("$work")
  [[ -d $here/corpus/$name ]] && corpora+=("$here/corpus/$name")
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
    -artifact_prefix="$crashes/")
  [[ -f $here/$name.dict ]] && options+=(-dict="$here/$name.dict")

  echo "Running $name for ${seconds}s"
  result=ok
  started=$SECONDS
  "$build/${name}_fuzz" "${options[@]}" "${corpora[@]}" >"$log" 2>&1 || result=FAILED

  # libFuzzer prints the count in its final statistics; after a crash the last
  # status line (#N ...) is the best there is.
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  [[ -n $runs ]] || runs=$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$log" | tail -n 1)
  [[ -n $runs ]] || runs=0
  rate=$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [[ -z $rate || $rate == 0 ]]; then
    rate=$((runs / (SECONDS - started > 0 ? SECONDS - started : 1)))
  fi
  files=$(find "$work" -type f | wc -l)
  report+=("$(printf '%-16s %-7s %12s %10s %8s' "$name" "$result" "$runs" "$rate" \
    "$files")")
  if [[ $result != ok ]]; then
    failed+=("$name")
    echo "---- $name failed; the end of $log:"
    tail -n 40 "$log"
    echo "---- saved inputs:"
    find "$crashes" -type f -newer "$build/${name}_fuzz" -print
  fi
done

echo
printf '%-16s %-7s %12s %10s %8s\n' target result executions 'exec/s' corpus
printf '%s\n' "${report[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
