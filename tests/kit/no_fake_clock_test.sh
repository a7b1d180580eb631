#!/bin/bash
# The kit's commands on a machine without libfaketime: this year's season
# comes through the day the commands give the install run, not through a fake
# clock. Each case runs in a mount namespace whose libfaketime folders are
# empty, as nobody, at the real date and time.
#
#   no_fake_clock_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need unshare setpriv cmp date
if [[ $(id -u) != 0 ]]; then
  [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]] && { fail "the namespaces need root"; finish "no fake clock"; }
  echo "SKIP: the namespaces need root"
  exit 77
fi
chmod 755 "$scratch"
board=$scratch/board
fresh_board() {
  new_board "$board"
  chown -R 65534:65534 "$board"
}

# without_faketime COMMAND...: the command as nobody in the board's folder,
# every libfaketime folder of the machine empty, LD_PRELOAD unset.
without_faketime() {
  # shellcheck disable=SC2016 # the inner script expands its own arguments
  unshare --mount --propagation private bash -c '
    set -e
    board=$1
    shift
    for folder in /usr/lib/*/faketime /usr/lib64/faketime /usr/lib/faketime; do
      [[ -d $folder ]] && mount -t tmpfs tmpfs "$folder"
    done
    ! compgen -G "/usr/lib/*/faketime/libfaketime*" >/dev/null
    cd "$board"
    exec env -u LD_PRELOAD -u FAKETIME setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  ' namespace "$board" "$@"
}

# The daily run of today: the day of 1992 it ran as, and that day's greeting
# or none.
fresh_board
read -r month_day < <(date +%m-%d)
without_faketime "$kit/yulegram-log" --every-year >"$scratch/out" 2>&1
status=$?
line=$(head -n 1 "$board/yulegram.log")
case $month_day in
  11-29 | 11-3? | 12-[01]? | 12-2[0-5]) want="screen copied: greet" ;;
  *) want="nothing copied" ;;
esac
[[ $status == 0 && $line == *" (run as 1992-$month_day "*"): $want"* ]] ||
  fail "the daily run without libfaketime (status $status): $line$(cat "$scratch/out")"
[[ $line != *"No such file"* && $line != *"line "* ]] || fail "a stray shell error in the log: $line"

# The preview of any year's day, and the season's save.
fresh_board
without_faketime "$kit/yulegram-preview" --every-year 2026-12-22 >"$scratch/out" 2>&1
status=$?
{ [[ $status == 0 ]] && grep -qxF "On 2026-12-22 (run as 1992-12-22) greet3.ans would be copied over logon.ans (the screen above)." "$scratch/out"; } ||
  fail "the preview without libfaketime (status $status):"$'\n'"$(cat "$scratch/out")"
without_faketime "$kit/yulegram-season" save >"$scratch/out" 2>&1 || fail "the season's save without libfaketime: $(cat "$scratch/out")"
same "$board/logon.ans.everyday" "$examples/board/logon.ans" "the season's save without libfaketime kept no copy"

finish "no fake clock"
