#!/bin/bash
# examples/systemd: every service rated at most 1.0 by systemd-analyze security,
# systemd-analyze verify clean, and the units' own commands run in the sandbox
# that their settings ask for (as far as it is rebuilt without a running
# systemd): this year's season, a board under /srv and one
# under /home, and the board's folder written and nothing else.
#
#   systemd_test.sh BUILD_DIR SOURCE_DIR
#
# The system-call filter comes from seccomp_run (YULEGRAM_SECCOMP_RUN, built
# with libseccomp); without it the sandbox has no filter, or the test fails
# when YULEGRAM_REQUIRE_TOOLS=1.
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
need systemd-analyze unshare setpriv findmnt cmp

units=$examples/systemd

# --- the rating of each service -------------------------------------------------
for unit in "$units"/*.service; do
  rating=$(systemd-analyze security --offline=yes "$unit" 2>&1 |
    sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  if [[ -z $rating ]]; then
    fail "${unit##*/}: systemd-analyze security gave no rating"
  elif ! awk -v r="$rating" 'BEGIN { exit !(r <= 1.0) }'; then
    fail "${unit##*/}: exposure $rating, over 1.0"
  fi
done

# --- verify: the units as written, with the installed commands pointed at this build
# Each unit runs a command of the kit by its installed name, and gives it a
# few minutes to start.
for unit in "$units"/*.service; do
  command=$(sed -n 's|^ExecStart=/usr/bin/\([a-z-]*\).*|\1|p' "$unit")
  [[ -n $command && -x $kit/$command ]] ||
    fail "${unit##*/}: ExecStart does not name a command of the kit under /usr/bin"
  grep -qxE 'TimeoutStartSec=[1-9]min' "$unit" || fail "${unit##*/}: no TimeoutStartSec= of a few minutes"
done
# $1 with the installed commands pointed at this build.
in_tree() {
  sed "s|/usr/bin/\(yulegram-[a-z]*\)|$kit/\1|g" "$1"
}
mkdir -p "$scratch/units" "$scratch/man/man1"
for page in "$source"/man/*.1; do
  gzip -9n -c "$page" >"$scratch/man/man1/${page##*/}.gz"
done
for unit in "$units"/*; do
  name=${unit##*/}
  in_tree "$unit" >"$scratch/units/$name"
  # a template is verified as the instance of one board
  [[ $name == *@.* ]] && cp "$scratch/units/$name" "$scratch/units/${name/@./@srv-bbs.}"
done
if ! out=$(cd "$scratch/units" && MANPATH=$scratch/man systemd-analyze verify ./*.service ./*.timer 2>&1) ||
  [[ -n $out ]]; then
  fail "systemd-analyze verify: ${out:-nonzero exit}"
fi

# --- the run in the unit's sandbox ------------------------------------------------
if [[ $(id -u) != 0 ]]; then
  [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]] && { fail "the sandboxed run needs root"; finish systemd; }
  echo "SKIP: the sandboxed run needs root"
  exit 77
fi
seccomp_run=${YULEGRAM_SECCOMP_RUN:-}
if [[ ! -x $seccomp_run ]]; then
  [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]] && fail "no seccomp_run (libseccomp-dev) for the system-call filter"
  echo "NOTE: no seccomp_run, the sandbox has no system-call filter"
  seccomp_run=''
fi
sandbox=$(mktemp -d -p "$build" sandbox.XXXXXX)
trap 'rm -rf "$scratch" "$sandbox"' EXIT
chmod 755 "$sandbox"

# The unit's value(s) of setting $2 ($1 already instantiated), one a line.
setting() { sed -n "s/^$2=//p" "$1"; }
# The calls of a group of systemd-analyze syscall-filter, or a call, one a line.
calls_of() {
  local item
  if [[ $1 != @* ]]; then
    echo "$1"
    return
  fi
  systemd-analyze syscall-filter "$1" | sed '1d; s/^ *//; /^#/d; /^$/d' |
    while read -r item; do calls_of "$item"; done
}
# The calls that unit $1 allows: SystemCallFilter= lines in order (the first
# one an allow list), less those that ProtectClock=, ProtectKernelModules=,
# ProtectKernelLogs=, ProtectHostname= and PrivateDevices= deny.
allowed_calls() {
  local line word first=1
  : >"$scratch/allowed"
  while read -r line; do
    if [[ $line == "~"* ]]; then
      for word in ${line#"~"}; do calls_of "$word"; done | sort -u >"$scratch/denied"
      sort -u "$scratch/allowed" | comm -23 - "$scratch/denied" >"$scratch/allowed.new"
    else
      [[ $first == 1 ]] || cp "$scratch/allowed" "$scratch/allowed.new"
      for word in $line; do calls_of "$word"; done >>"$scratch/allowed.new"
    fi
    first=0
    sort -u "$scratch/allowed.new" >"$scratch/allowed"
  done < <(setting "$1" SystemCallFilter)
  [[ $first == 0 ]] || { fail "${1##*/}: no SystemCallFilter="; return; }
  {
    [[ $(setting "$1" ProtectClock) == yes ]] && calls_of @clock
    [[ $(setting "$1" ProtectKernelModules) == yes ]] && calls_of @module
    [[ $(setting "$1" ProtectKernelLogs) == yes ]] && calls_of syslog
    [[ $(setting "$1" ProtectHostname) == yes ]] && printf '%s\n' sethostname setdomainname
    [[ $(setting "$1" PrivateDevices) == yes ]] && calls_of @raw-io
  } | sort -u >"$scratch/denied"
  comm -23 "$scratch/allowed" "$scratch/denied" >"$scratch/allowed.new"
  mv "$scratch/allowed.new" "$scratch/allowed"
}
# The rules of seccomp_run that unit $1 asks for.
filter_rules() {
  [[ $(setting "$1" MemoryDenyWriteExecute) == yes ]] && echo mdwe
  [[ $(setting "$1" LockPersonality) == yes ]] && echo personality
  [[ $(setting "$1" RestrictNamespaces) == yes ]] && echo namespaces
  [[ $(setting "$1" RestrictRealtime) == yes ]] && echo realtime
  [[ $(setting "$1" RestrictSUIDSGID) == yes ]] && echo suid-sgid
  [[ $(setting "$1" RestrictAddressFamilies) == none ]] && echo no-sockets
  return 0
}

# in_unit UNIT BOARD_PATH WHEN: runs the unit's ExecStart at WHEN in the board's
# folder as nobody, in the sandbox its settings ask for, the board's files (in
# $board) standing at BOARD_PATH: a template is instantiated for that path, and
# where it does not exist on this machine it is made, in the sandbox only, on a
# fresh folder at its first component (a board under /home on a machine whose
# /home holds it). What stands for systemd's settings:
#   ProtectSystem=strict   every mount read-only but the paths below, /tmp, /dev/shm
#   ReadWritePaths=        a writable bind of the path onto itself
#   BindPaths=             a writable bind from the path as the machine has it
#   ProtectHome=           yes: /home inaccessible, with what lies below it
#                          dropped, as systemd drops it; tmpfs: an empty
#                          read-only /home with only the bound paths in it;
#                          read-only: /home read-only but for ReadWritePaths=
#   PrivateTmp=            a fresh /tmp (still showing the test's trees under it)
#   PrivateDevices=        a fresh /dev with null, zero, full, random, urandom,
#                          tty, pts and a fresh /dev/shm
#   PrivateNetwork=, PrivateIPC=, ProtectHostname=   network, IPC, UTS namespaces
#   ProtectProc=invisible, ProcSubset=pid            a /proc mounted so
#   User=, NoNewPrivileges=, CapabilityBoundingSet=, AmbientCapabilities=   setpriv
#   UMask=                 umask
#   SystemCallFilter= and the settings that are filters   seccomp_run
in_unit() {
  local unit=$1 path=$2 when=$3 instance command
  instance=$scratch/instance.service
  sed "s|%f|$path|g" "$unit" | in_tree /dev/stdin >"$instance"
  read -ra command <<<"$(setting "$instance" ExecStart)"
  local filter=()
  if [[ -n $seccomp_run ]]; then
    allowed_calls "$instance"
    mapfile -t rules < <(filter_rules "$instance")
    cp "$scratch/allowed" "$sandbox/allowed"  # the sandbox's /tmp is a fresh one
    filter=("$seccomp_run" "$sandbox/allowed" "${rules[@]}" --)
  fi
  # A sanitizer build's leak check stops the world with ptrace, which the
  # units' filter forbids as it should.
  # shellcheck disable=SC2016 # the inner script expands its own arguments
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" YG_PROTECT_HOME=$(setting "$instance" ProtectHome) YG_BIND=$(setting "$instance" BindPaths) \
    YG_READ_WRITE=$(setting "$instance" ReadWritePaths) YG_WORKDIR=$(setting "$instance" WorkingDirectory) \
    YG_UMASK=$(setting "$instance" UMask) YG_PROC=$(setting "$instance" ProtectProc) \
    YG_PRIVATE_DEVICES=$(setting "$instance" PrivateDevices) \
    unshare --mount --net --ipc --uts --pid --fork --propagation private bash -c '
    set -e
    board=$1 path=$2 source=$3 build=$4 at_time=$5 when=$6
    shift 6
    # The machine: the board at its path.
    if [[ ! -e $path ]]; then
      rest=${path#/}
      top=/${rest%%/*}
      mount -t tmpfs -o mode=0755 tmpfs "$top"
      mkdir -p "$path"
      mount --bind "$board" "$path"
    fi
    stash=/run/yulegram-sandbox.$$
    mkdir -p "$stash"
    mount -t tmpfs tmpfs "$stash"
    # BindPaths= sources as the machine has them, before anything covers them.
    n=0
    while read -r bind; do
      [[ -n $bind ]] || continue
      n=$((n + 1))
      mkdir "$stash/$n"
      mount --bind "$bind" "$stash/$n"
    done <<<"$YG_BIND"
    writable=(/tmp /dev/shm)
    case $YG_PROTECT_HOME in
      yes)
        mount -t tmpfs -o mode=0000 tmpfs /home
        ;;
      tmpfs)
        mount -t tmpfs -o mode=0755 tmpfs /home
        ;;
    esac
    n=0
    while read -r bind; do
      [[ -n $bind ]] || continue
      n=$((n + 1))
      # systemd drops what lies below an inaccessible folder
      [[ $YG_PROTECT_HOME == yes && $bind == /home/* ]] && continue
      mkdir -p "$bind"
      mount --bind "$stash/$n" "$bind"
      writable+=("$bind")
    done <<<"$YG_BIND"
    while read -r rw; do
      [[ -n $rw ]] || continue
      [[ $YG_PROTECT_HOME == yes && $rw == /home/* ]] && continue
      mount --bind "$rw" "$rw"
      writable+=("$rw")
    done <<<"$YG_READ_WRITE"
    if [[ $YG_PRIVATE_DEVICES == yes ]]; then
      mkdir "$stash/dev"
      mount --rbind /dev "$stash/dev"
      mount -t tmpfs -o mode=0755,nosuid tmpfs /dev
      for node in null zero full random urandom tty; do
        touch "/dev/$node"
        mount --bind "$stash/dev/$node" "/dev/$node"
      done
      mkdir /dev/pts /dev/shm
      mount --bind "$stash/dev/pts" /dev/pts
      ln -s /proc/self/fd /dev/fd
      ln -s /proc/self/fd/0 /dev/stdin
      ln -s /proc/self/fd/1 /dev/stdout
      ln -s /proc/self/fd/2 /dev/stderr
      umount -l "$stash/dev"
    fi
    mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    # A fresh /tmp that still shows the trees of the test where they lie in the
    # old one (a checkout under /tmp).
    fresh=$stash/tmp
    mkdir "$fresh"
    mount -t tmpfs -o mode=1777 tmpfs "$fresh"
    for tree in "$source" "$build"; do
      [[ $tree == /tmp/* ]] || continue
      [[ $tree == "$source"/* ]] && continue  # shown with the sources already
      mkdir -p "$fresh/${tree#/tmp/}"
      mount --rbind "$tree" "$fresh/${tree#/tmp/}"
    done
    mount --move "$fresh" /tmp
    umount -l "$stash"
    [[ $YG_PROC == invisible ]] && mount -t proc -o hidepid=invisible,subset=pid proc /proc
    findmnt -rn -o TARGET | sort -r | while read -r target; do
      for keep in "${writable[@]}"; do [[ $target == "$keep" ]] && continue 2; done
      mount -o remount,bind,ro "$target" 2>/dev/null || true
    done
    [[ -n $YG_UMASK ]] && umask "$YG_UMASK"
    cd "$YG_WORKDIR"
    exec setpriv --reuid=65534 --regid=65534 --clear-groups --no-new-privs \
      --inh-caps=-all --bounding-set=-all "$@"
  ' sandbox "$board" "$path" "$source" "$build" "$source/tests/support/at_time" "$when" \
    "${filter[@]}" "$source/tests/support/at_time" "$when" timeout --foreground 120 "${command[@]}"
}
# The board but its log (and the folder's times, which the log's rename changes).
snapshot() {
  (cd "$board" && find . ! -name . ! -name yulegram.log ! -name .yulegram.lock -print0 | sort -z | xargs -0 ls -ld --time-style=+%s%N -- | md5sum)
}
fresh_board() {
  new_board "$board"
  chown -R 65534:65534 "$board"
}
board=$sandbox/board

# The season as shipped (/srv/bbs) and one instance of the templates for a
# board under /home: the save before the season, then this year's 22 December.
for case in "yulegram-season.service yulegram.service /srv/bbs" \
  "yulegram-season@.service yulegram@.service /home/bbs"; do
  read -r season daily path <<<"$case"
  fresh_board
  in_unit "$units/$season" "$path" '2026-11-28 00:00:00' >"$scratch/out" 2>&1 ||
    fail "$season for $path in its sandbox failed: $(cat "$scratch/out")"
  same "$board/logon.ans.everyday" "$examples/board/logon.ans" "$season for $path kept no copy"
  before=$(cd "$board" && find . ! -name logon.ans ! -name . | sort)
  in_unit "$units/$daily" "$path" '2026-12-22 00:05:00' >"$scratch/out" 2>&1 ||
    fail "$daily for $path in its sandbox failed: $(cat "$scratch/out")"
  grep -q "^2026-12-22 00:05:0.* yulegram ansi in $path (run as 1992-12-22 00:05:0.): screen copied: greet3.ans$" \
    "$board/yulegram.log" || fail "$daily for $path: the log says no greet3.ans: $(tail -n 1 "$board/yulegram.log")"
  [[ ! -s $scratch/out ]] || fail "$daily for $path: a good day wrote to the journal: $(cat "$scratch/out")"
  same "$board/logon.ans" "$board/ansi/greet3.ans" "$daily for $path: the logon screen is not greet3.ans"
  [[ $(cd "$board" && find . ! -name logon.ans ! -name . | sort) == "$before" ]] ||
    fail "$daily for $path left other files in the board"
done

# A logon screen outside the board's folder cannot be written, and the log says so.
fresh_board
outside=$sandbox/outside
printf 'ansi/\r\n%s\r\n' "$outside" >"$board/YULCFG.DAT"
state=$(snapshot)
in_unit "$units/yulegram@.service" "$board" '2026-12-22 00:05:00' >"$scratch/out" 2>&1
status=$?
[[ $status == 1 ]] || fail "writing outside the board's folder: status $status, not 1"
grep -q "FAILED: Cannot copy to $outside: Read-only file system$" "$scratch/out" ||
  fail "writing outside the board's folder: no FAILED line ($(head -n 1 "$scratch/out"))"
grep -qxF "PROBLEM: the logon screen $outside cannot be written by nobody: neither its directory $sandbox nor the file itself is writable" \
  "$scratch/out" || fail "writing outside the board's folder: no PROBLEM line"$'\n'"$(cat "$scratch/out")"
[[ ! -e $outside ]] || fail "the run wrote $outside outside the board's folder"
[[ $(snapshot) == "$state" ]] || fail "a run that could not copy changed the board"

finish "systemd"
