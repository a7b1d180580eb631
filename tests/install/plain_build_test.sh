#!/usr/bin/env bash
# The README's plain build of the program and the kit's three commands on a
# machine without the tests' libraries: GoogleTest,
# libvterm and Google Benchmark hidden from CMake. The configure step names what
# is missing and how to get it, once, and the program builds; with the tests
# required (YULEGRAM_TESTS=ON, as the presets have it) the configure step stops.
#
#   plain_build_test.sh SOURCE_DIR
set -euo pipefail

source=$(cd "$1" && pwd)
# shellcheck source=../support/checks.sh
source "$source/tests/support/checks.sh"

# pkg-config then finds no libvterm, and find_package neither library.
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
message="yulegram: not building the tests (missing: GoogleTest, libvterm) and the benchmarks (missing: Google Benchmark). On Debian or Ubuntu get them with 'apt-get install libgtest-dev libgmock-dev libvterm-dev libbenchmark-dev' (bash scripts/check.sh installs all it needs), or configure with -DYULEGRAM_TESTS=OFF -DYULEGRAM_BENCH=OFF for the program alone."

if ! PKG_CONFIG_LIBDIR=/nonexistent cmake -S "$source" -B "$scratch/build" "${hide[@]}" \
  >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  fail "the plain configure step failed"
else
  [[ $(grep -cxF -- "-- $message" "$scratch/configure.log") == 1 ]] ||
    fail "the configure step did not say once: $message"$'\n'"$(cat "$scratch/configure.log")"
  if ! cmake --build "$scratch/build" -j 4 >"$scratch/build.log" 2>&1; then
    tail -n 30 "$scratch/build.log"
    fail "the plain build failed"
  fi
  for program in yulegram yulegram-log yulegram-preview yulegram-season; do
    [[ -x $scratch/build/$program ]] || fail "the plain build made no $program"
  done
  (cd "$scratch" && "$scratch/build/yulegram" </dev/null >/dev/null) || fail "the plain build's yulegram does not run"
  [[ ! -e $scratch/build/tests && ! -e $scratch/build/bench ]] || fail "the plain build configured tests or benchmarks"
fi

if PKG_CONFIG_LIBDIR=/nonexistent cmake -S "$source" -B "$scratch/required" "${hide[@]}" \
  -DYULEGRAM_TESTS=ON >"$scratch/required.log" 2>&1; then
  fail "with YULEGRAM_TESTS=ON and no GoogleTest the configure step went through"
elif ! tr -s ' \n' ' ' <"$scratch/required.log" | grep -qF "YULEGRAM_TESTS or YULEGRAM_BENCH is ON, but yulegram: not building the tests"; then
  fail "with YULEGRAM_TESTS=ON the configure step stopped without naming what is missing: $(cat "$scratch/required.log")"
fi

finish "plain build"
