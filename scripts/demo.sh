#!/usr/bin/env bash
# Builds yulegram in a folder of its own (build-demo/, so that the presets'
# build/ and its cache stay as they are) and runs the daily install run on a
# copy of the example board, so the board in the repository stays as it is.
# With a date argument ('1992-12-22 12:00:00') the run sees that date through
# faketime. It says where it left the board's copy.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v g++ >/dev/null || ! command -v cmake >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++ cmake make
fi
cmake -S . -B build-demo -DYULEGRAM_TESTS=OFF -DYULEGRAM_BENCH=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target yulegram >/dev/null
program=$PWD/build-demo/yulegram
board=$(mktemp -d)
cp -r examples/board/. "$board"
echo "The board's copy is in $board."
cd "$board"
if [ $# -gt 0 ]; then
  command -v faketime >/dev/null || { apt-get update -qq && apt-get install -y -qq faketime; }
  # faketime names its clock in /dev/shm after its pid, and fails on a name of
  # that pid that a killed process left: such a name goes first.
  (rm -f "/dev/shm/faketime_shm_$BASHPID" "/dev/shm/sem.faketime_sem_$BASHPID" 2>/dev/null
    exec faketime "$1" "$program" ansi)
else
  "$program" ansi
fi
echo "The board's copy is in $board: its logon screen is $board/logon.ans."
