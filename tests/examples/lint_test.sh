#!/bin/bash
# Every shell script of the tree parses (bash -n, or sh -n for a POSIX one) and
# passes shellcheck: the files named *.sh or *.bash, and those whose first line
# starts sh or bash. The build folders, .git and node_modules are not the tree's.
#
#   lint_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need shellcheck find

scripts=()
while IFS= read -r -d '' file; do
  first=
  case $file in
    *.sh | *.bash) ;;
    *)
      IFS= read -r first <"$file" 2>/dev/null
      [[ $first =~ ^#!.*[/\ ](ba)?sh([[:space:]]|$) ]] || continue
      ;;
  esac
  scripts+=("$file")
done < <(find "$source" \( -name .git -o -name node_modules -o -path "$source/build" -o -path "$source/build-*" \
  -o -path "$build" \) -prune -o -type f -print0 | LC_ALL=C sort -z)

# The search finds the scripts of each kind: named by their ending, by their
# first line alone, POSIX ones.
for known in tests/examples/lint_test.sh tests/support/fake_clock.bash tests/support/at_time \
  bench/install_reference.sh; do
  [[ " ${scripts[*]} " == *" $source/$known "* ]] || fail "the search for scripts missed $known"
done

for script in "${scripts[@]}"; do
  name=${script#"$source"/}
  parser='bash'
  IFS= read -r first <"$script"
  [[ $first =~ ^#!.*[/\ ]sh([[:space:]]|$) ]] && parser='sh'
  "$parser" -n "$script" 2>"$scratch/out" || fail "$parser -n $name: $(cat "$scratch/out")"
  (cd "$(dirname "$script")" && shellcheck -x --source-path=SCRIPTDIR "$script") >"$scratch/out" 2>&1 ||
    fail "shellcheck $name:"$'\n'"$(cat "$scratch/out")"
done

finish "shell scripts"
