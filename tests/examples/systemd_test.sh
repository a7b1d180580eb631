#!/bin/bash
# examples/systemd: every service rated at most 1.5 by systemd-analyze security,
# systemd-analyze verify clean, and the daily run under the units' restrictions
# (as far as they are reproduced without a running systemd) writing the board's
# folder and nothing else.
#
#   systemd_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need systemd-analyze unshare setpriv findmnt cmp

units=$examples/systemd
installed=/usr/share/yulegram/examples

# --- the rating of each service -------------------------------------------------
for unit in "$units"/*.service; do
  rating=$(systemd-analyze security --offline=yes "$unit" 2>&1 |
    sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  if [[ -z $rating ]]; then
    fail "${unit##*/}: systemd-analyze security gave no rating"
  elif ! awk -v r="$rating" 'BEGIN { exit !(r <= 1.5) }'; then
    fail "${unit##*/}: exposure $rating, over 1.5"
  fi
done

# --- verify: the units as written, with the installed paths pointed at this tree -
# Each unit runs a script of examples/ by its installed name.
for unit in "$units"/*.service; do
  script=$(sed -n "s|^ExecStart=$installed/||p" "$unit")
  [[ -n $script && -x $examples/$script ]] ||
    fail "${unit##*/}: ExecStart does not name an executable of examples/ under $installed"
done
mkdir "$scratch/units" "$scratch/man"
gzip -9n -c "$source/man/yulegram.1" >"$scratch/man/yulegram.1.gz"
mkdir "$scratch/man/man1" && mv "$scratch/man/yulegram.1.gz" "$scratch/man/man1/"
for unit in "$units"/*; do
  name=${unit##*/}
  sed "s|$installed/|$examples/|; s|=/usr/bin/yulegram|=$YULEGRAM|" "$unit" >"$scratch/units/$name"
  # a template is verified as the instance of one board
  [[ $name == *@.* ]] && cp "$scratch/units/$name" "$scratch/units/${name/@./@srv-bbs.}"
done
if ! out=$(cd "$scratch/units" && MANPATH=$scratch/man systemd-analyze verify ./*.service ./*.timer 2>&1) ||
  [[ -n $out ]]; then
  fail "systemd-analyze verify: ${out:-nonzero exit}"
fi

# --- the run under the restrictions -----------------------------------------------
# No systemd runs here, so the restrictions are set up by hand as far as they go:
# a mount namespace in which every mount is read-only but the board's folder
# (ProtectSystem=strict, ReadWritePaths=), a fresh /tmp and /dev/shm (PrivateTmp=,
# PrivateDevices=), no network (PrivateNetwork=), and the board's user with no
# capabilities and no new privileges (User=, CapabilityBoundingSet=,
# NoNewPrivileges=).
if [[ $(id -u) != 0 ]]; then
  [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]] && { fail "the sandboxed run needs root"; finish systemd; }
  echo "SKIP: the sandboxed run needs root"
  exit 77
fi
sandbox=$(mktemp -d -p "$build" sandbox.XXXXXX)
trap 'rm -rf "$scratch" "$sandbox"' EXIT
chmod 755 "$sandbox"
board=$sandbox/board
outside=$sandbox/outside

# in_sandbox DATE COMMAND...: runs the command in the board's folder as nobody.
in_sandbox() {
  local day=$1
  shift
  # shellcheck disable=SC2016 # the inner script expands its own arguments
  unshare --mount --net --ipc --uts --propagation private bash -c '
    set -e
    board=$1 day=$2 at_time=$3 source=$4 build=$5
    shift 5
    mount --bind "$board" "$board"
    # A fresh /tmp that still shows the trees of the test where they lie in the
    # old one (a checkout under /tmp).
    fresh=/run/yulegram-fresh-tmp.$$
    mkdir -p "$fresh"
    mount -t tmpfs -o mode=1777 tmpfs "$fresh"
    for tree in "$source" "$build"; do
      [[ $tree == /tmp/* ]] || continue
      [[ $tree == "$source"/* ]] && continue  # shown with the sources already
      mkdir -p "$fresh/${tree#/tmp/}"
      mount --rbind "$tree" "$fresh/${tree#/tmp/}"
    done
    mount --move "$fresh" /tmp
    rmdir "$fresh"
    findmnt -rn -o TARGET | sort -r | while read -r target; do
      [[ $target == "$board" || $target == /tmp ]] && continue
      mount -o remount,bind,ro "$target" 2>/dev/null || true
    done
    mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    cd "$board"
    exec setpriv --reuid=65534 --regid=65534 --clear-groups --no-new-privs \
      --inh-caps=-all --bounding-set=-all \
      "$at_time" "$day 00:05:00" timeout --foreground 120 "$@"
  ' sandbox "$board" "$day" "$source/tests/support/at_time" "$source" "$build" "$@"
}
snapshot() { (cd "$board" && find . -print0 | sort -z | xargs -0 ls -ld --time-style=+%s%N -- | md5sum); }

new_board "$board"
chown -R 65534:65534 "$board"
in_sandbox '1992-11-28' "$examples/yulegram-season" >"$scratch/out" 2>&1 ||
  fail "yulegram-season under the restrictions failed: $(cat "$scratch/out")"
same "$board/logon.ans.everyday" "$examples/board/logon.ans" "the sandboxed season's save kept no copy"
before=$(cd "$board" && find . ! -name logon.ans ! -name . | sort)
in_sandbox '1992-12-22' "$examples/yulegram-log" >"$scratch/out" 2>&1 ||
  fail "yulegram-log under the restrictions failed: $(cat "$scratch/out")"
same "$board/logon.ans" "$board/ansi/greet3.ans" "under the restrictions the logon screen is not greet3.ans"
[[ $(cd "$board" && find . ! -name logon.ans ! -name . | sort) == "$before" ]] ||
  fail "under the restrictions the run left other files in the board"
# A logon screen outside the board's folder cannot be written, and the log says so.
printf 'ansi/\r\n%s\r\n' "$outside" >"$board/YULCFG.DAT"
state=$(snapshot)
in_sandbox '1992-12-22' "$examples/yulegram-log" >"$scratch/out" 2>&1
status=$?
[[ $status == 1 ]] || fail "writing outside the board's folder: status $status, not 1"
grep -q "FAILED: Cannot copy to $outside: Read-only file system$" "$scratch/out" ||
  fail "writing outside the board's folder: no FAILED line ($(head -n 1 "$scratch/out"))"
[[ ! -e $outside ]] || fail "the run wrote $outside outside the board's folder"
[[ $(snapshot) == "$state" ]] || fail "a run that could not copy changed the board"

finish "systemd"
