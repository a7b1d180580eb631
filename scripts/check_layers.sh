#!/usr/bin/env bash
# The folders of src/ are layers, bottom to top; a file may include only its own
# folder and the folders below it. Prints every include that reaches upwards (or
# into a folder that is not a layer) and fails then.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
layers=(runtime text system clock files command screen keyboard terminal app kit)
rank() {
  local i
  for i in "${!layers[@]}"; do
    if [[ ${layers[$i]} == "$1" ]]; then echo "$i"; return; fi
  done
  echo -1
}
status=0
while IFS= read -r -d '' file; do
  folder=${file#"$root/src/"}
  folder=${folder%%/*}
  own=$(rank "$folder")
  if [[ $own -lt 0 ]]; then
    echo "not a layer: src/$folder/ ($file)"
    status=1
    continue
  fi
  while IFS= read -r included; do
    theirs=$(rank "$included")
    if [[ $theirs -lt 0 || $theirs -gt $own ]]; then
      echo "upwards: ${file#"$root/"} includes $included/"
      status=1
    fi
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file")
done < <(find "$root/src" -name '*.cc' -print0 -o -name '*.h' -print0)
[[ $status -eq 0 ]] && echo "layers: every include points downwards"
exit $status
