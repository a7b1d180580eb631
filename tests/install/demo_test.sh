#!/usr/bin/env bash
# scripts/demo.sh in a copy of the source tree: it builds in a folder of its
# own and leaves a configured build/ as it was, runs the day it is given on a
# copy of the example board and says where that copy is.
#
#   demo_test.sh SOURCE_DIR
set -euo pipefail

source=$(cd "$1" && pwd)
# shellcheck source=../support/checks.sh
source "$source/tests/support/checks.sh"
need cmake g++ faketime cmp tar

tree=$scratch/tree
mkdir "$tree"
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=node_modules -cf - . | tar -C "$tree" -xf -
# A configured build/ of the presets' kind, with the tests switched on.
mkdir "$tree/build"
printf 'YULEGRAM_TESTS:BOOL=ON\n' >"$tree/build/CMakeCache.txt"
cp "$tree/build/CMakeCache.txt" "$scratch/cache"

(cd "$scratch" && bash "$tree/scripts/demo.sh" '1992-12-22 12:00:00') >"$scratch/out" 2>&1 ||
  { cat "$scratch/out"; fail "the demo failed"; }
cmp -s "$tree/build/CMakeCache.txt" "$scratch/cache" || fail "the demo changed build/CMakeCache.txt"
[[ -x $tree/build-demo/yulegram ]] || fail "the demo did not build build-demo/yulegram"
board=$(sed -n 's/^The board.s copy is in \(.*\): its logon screen is .*/\1/p' "$scratch/out")
if [[ -z $board || ! -d $board ]]; then
  fail "the demo did not say where it left the board's copy: $(tail -n 2 "$scratch/out")"
else
  cmp -s "$board/ansi/greet3.ans" "$board/logon.ans" || fail "the demo's board on 22 December 1992 has no greet3.ans"
  rm -rf "$board"
fi
cmp -s "$source/examples/board/logon.ans" "$tree/examples/board/logon.ans" || fail "the demo changed the example board"

finish "demo"
