#!/usr/bin/env bash
# The folders of src/ are layers, and ARCHITECTURE.md's table says which
# folders each one includes ("every directory below" for the top ones): a file
# may include its own folder and those alone. Reads the table, prints every
# include it does not allow (or into a folder that is not in it) and fails
# then.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
declare -A allowed
layers=()
# The table's rows, bottom up: | `src/NAME/` | what it holds | includes |
while IFS='|' read -r _ name _ includes _; do
  # shellcheck disable=SC2016 # the backquotes are the table's own
  name=$(sed -n 's|^ *`src/\([a-z_]*\)/` *$|\1|p' <<<"$name")
  [[ -n $name ]] || continue
  includes=${includes//,/ }
  if [[ $includes == *"every directory below"* ]]; then includes="${layers[*]}"; fi
  allowed[$name]=" $name $(xargs <<<"$includes") "
  layers+=("$name")
done < <(grep -E '^\| `src/' "$root/ARCHITECTURE.md")
[[ ${#layers[@]} -gt 0 ]] || { echo "no layer table in ARCHITECTURE.md"; exit 1; }
status=0
while IFS= read -r -d '' file; do
  folder=${file#"$root/src/"}
  folder=${folder%%/*}
  if [[ -z ${allowed[$folder]:-} ]]; then
    echo "not a layer of the table: src/$folder/ ($file)"
    status=1
    continue
  fi
  while IFS= read -r included; do
    if [[ ${allowed[$folder]} != *" $included "* ]]; then
      echo "not in the table: ${file#"$root/"} includes $included/ (src/$folder/ includes:${allowed[$folder]})"
      status=1
    fi
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file")
done < <(find "$root/src" -name '*.cc' -print0 -o -name '*.h' -print0)
[[ $status -eq 0 ]] && echo "layers: every include is one that ARCHITECTURE.md's table allows"
exit $status
