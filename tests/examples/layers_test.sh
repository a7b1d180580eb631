#!/bin/bash
# scripts/check_layers.sh holds every folder of src/ to the includes that
# ARCHITECTURE.md's table gives it: on a copy of the tree, an include that the
# table does not list fails it, whether it reaches upwards or sideways, and so
# does a folder the table does not name.
#
#   layers_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
source_dir=$(cd "$2" && pwd)
tree=$scratch/tree
copy_tree() {
  rm -rf "$tree"
  mkdir -p "$tree/scripts"
  cp -r "$source_dir/src" "$source_dir/ARCHITECTURE.md" "$tree/"
  cp "$source_dir/scripts/check_layers.sh" "$tree/scripts/"
}
copy_tree
bash "$tree/scripts/check_layers.sh" "$tree" >"$scratch/out" || fail "the tree as it is fails: $(cat "$scratch/out")"
# file | include added | what it is
cases=(
  "screen/pc_colour.h|files/path.h|a layer below that the table does not list"
  "clock/date.h|system/sys.h|a layer below that the table does not list"
  "text/text.h|kit/everyday_screen.h|a layer above"
  "runtime/failure.h|text/text.h|a layer above"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file include what <<<"$entry"
  copy_tree
  echo "#include \"$include\"" >>"$tree/src/$file"
  if bash "$tree/scripts/check_layers.sh" "$tree" >"$scratch/out"; then
    fail "src/$file including $include ($what) passes"
  elif ! grep -q "src/$file includes ${include%%/*}/" "$scratch/out"; then
    fail "src/$file including $include: not named: $(cat "$scratch/out")"
  fi
done
copy_tree
mkdir "$tree/src/extra" && echo '#pragma once' >"$tree/src/extra/x.h"
bash "$tree/scripts/check_layers.sh" "$tree" >/dev/null && fail "a folder the table does not name passes"
finish "the layer check"
