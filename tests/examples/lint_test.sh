#!/bin/bash
# The shell scripts of the examples, the tests and scripts/ parse (bash -n) and
# pass shellcheck.
#
#   lint_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need shellcheck

scripts=("$examples"/yulegram-log "$examples"/yulegram-preview "$examples"/yulegram-season
         "$examples"/yulegram-kit.bash "$source"/tests/examples/*.sh "$source"/tests/install/*.sh "$source"/tests/support/checks.sh
         "$source"/tests/support/at_time "$source"/scripts/*.sh)
for script in "${scripts[@]}"; do
  bash -n "$script" 2>"$scratch/out" || fail "bash -n ${script#"$source"/}: $(cat "$scratch/out")"
  (cd "$(dirname "$script")" && shellcheck -x --source-path=SCRIPTDIR "$script") >"$scratch/out" 2>&1 ||
    fail "shellcheck ${script#"$source"/}:"$'\n'"$(cat "$scratch/out")"
done

finish "shell scripts"
