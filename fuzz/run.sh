#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*_fuzz.cc) with libFuzzer, ASan and UBSan against
# the program's sources and runs each of them for a while.
#
#   fuzz/run.sh [SECONDS] [NAME...]
#
# SECONDS is the time per target (60 unless given); NAMEs pick targets by the
# file name without _fuzz.cc (read_line, key_decoder, ...), all of them if none.
# Environment: FUZZ_CXX (clang++), FUZZ_BUILD_DIR (fuzz/build, ignored by git).
#
# Corpus: fuzz/corpus/NAME/ holds a few small seeds and is only read. What a run
# finds goes to the working corpus FUZZ_BUILD_DIR/corpus/NAME/, which is kept
# from run to run and is not to be committed; copy a single input from it to
# fuzz/corpus/NAME/ when it deserves to be a seed.
#
# A crash, a leak, undefined behaviour or a hang (over 10 s for one input) stops
# that target; the input is saved in FUZZ_BUILD_DIR/crashes/NAME/ and the log
# in FUZZ_BUILD_DIR/logs/NAME.log. The other targets still run; the script then
# exits with 1. Reproduce with: FUZZ_BUILD_DIR/NAME_fuzz CRASH_FILE
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
cxx=${FUZZ_CXX:-clang++}
build=${FUZZ_BUILD_DIR:-$here/build}

seconds=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if [[ $# -gt 0 && $1 == -* ]]; then
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
  exit 2
fi

for tool in "$cxx" ninja ar; do
  command -v "$tool" >/dev/null || { echo "fuzz/run.sh: $tool not found" >&2; exit 2; }
done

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
mkdir -p "$build"
# shellcheck disable=SC2054 # the commas belong to the flag
sanitize=(-fsanitize=address,undefined -fno-sanitize-recover=all)
common=(-std=c++20 -g -O1 -fno-omit-frame-pointer -I "$root/src")

# clang before 15 has no __builtin_source_location, so libstdc++'s
# <source_location> comes out empty; fuzz/source_location_compat.h stands in.
probe='#include <source_location>
int main() { return static_cast<int>(std::source_location::current().line()) - 2; }'
if ! printf '%s\n' "$probe" | "$cxx" -std=c++20 -fsyntax-only -x c++ - 2>/dev/null; then
  compat="$here/source_location_compat.h"
  if [[ ! -f $compat ]]; then
    echo "fuzz/run.sh: $cxx has no std::source_location and $compat is missing" >&2
    exit 2
  fi
  common+=(-include "$compat")
fi

esc() { local s=${1//$/\$\$}; s=${s// /\$ }; printf '%s' "${s//:/\$:}"; }
flags() { local out="" arg; for arg in "$@"; do out+=" $(printf '%q' "$arg")"; done; printf '%s' "$out"; }

sources=()
while IFS= read -r -d '' file; do
  sources+=("$file")
done < <(find "$root/src" -name '*.cc' ! -path "$root/src/app/main.cc" -print0 | sort -z)

{
  echo "cxx = $(printf '%q' "$cxx")"
  echo "srcflags =$(flags "${common[@]}" "${sanitize[@]}" -fsanitize=fuzzer-no-link)"
  echo "fuzzflags =$(flags "${common[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)"
  cat <<'NINJA'
rule cxx
  command = $cxx $srcflags -MMD -MF $out.d -c $in -o $out
  depfile = $out.d
  deps = gcc
  description = CXX $in
rule lib
  command = rm -f $out && ar crs $out $in
  description = AR $out
rule fuzzer
  command = $cxx $fuzzflags $extra -MMD -MF $out.d $in -o $out $libs
  depfile = $out.d
  deps = gcc
  description = FUZZER $out
NINJA
  objects=()
  for file in "${sources[@]}"; do
    object="obj/${file#"$root/"}.o"
    objects+=("$(esc "$object")")
    echo "build $(esc "$object"): cxx $(esc "$file")"
  done
  library=""
  if [[ ${#objects[@]} -gt 0 ]]; then
    library="libyulegram_fuzz.a"
    echo "build $library: lib ${objects[*]}"
  fi
  # A target may name more sources (paths from the root) and pkg-config
  # packages in its comments: "// fuzz-sources: ..." and "// fuzz-pkg-config: ...".
  for name in "${names[@]}"; do
    file="$here/${name}_fuzz.cc"
    more=()
    for extra in $(sed -n 's|^// fuzz-sources: *||p' "$file"); do more+=("$(esc "$root/$extra")"); done
    packages=$(sed -n 's|^// fuzz-pkg-config: *||p' "$file")
    echo "build ${name}_fuzz: fuzzer $(esc "$file") ${more[*]} $library"
    if [[ -n $packages ]]; then
      # shellcheck disable=SC2086 # one word per package
      echo "  extra = -I $(esc "$root/tests/e2e") $(pkg-config --cflags $packages)"
      # shellcheck disable=SC2086
      echo "  libs = $(pkg-config --libs $packages)"
    fi
  done
} >"$build/build.ninja.new"
mv "$build/build.ninja.new" "$build/build.ninja"

echo "Building ${#names[@]} fuzz target(s) in $build"
ninja -C "$build"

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
