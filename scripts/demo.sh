#!/usr/bin/env bash
# Builds build/yulegram and runs the daily install run on a copy of the example
# board, so the board in the repository stays as it is. With a date argument
# ('1992-12-22 12:00:00') the run sees that date through faketime.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v g++ >/dev/null || ! command -v cmake >/dev/null; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq g++ cmake make
fi
cmake -S . -B build -DYULEGRAM_TESTS=OFF -DYULEGRAM_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target yulegram >/dev/null
board=$(mktemp -d)
cp -r examples/board/. "$board"
cd "$board"
if [ $# -gt 0 ]; then
  command -v faketime >/dev/null || { apt-get update -qq && apt-get install -y -qq faketime; }
  faketime "$1" "$OLDPWD/build/yulegram" ansi
else
  "$OLDPWD/build/yulegram" ansi
fi
echo "The board's copy is in $board."
