#!/bin/bash
# The install run as a board operator's cron job meets it: the job's user does
# not own the board folder, or shares a sticky one or a group's, the disk is
# full, a file-size limit or a memory limit is set, or two runs write at once.
# The old logon screen must survive every failure, keep its owner's access,
# and never be torn.
# Usage: board_folder_test.sh <yulegram binary>
set -u
yulegram=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
[[ $(id -u) == 0 ]] || { echo "SKIP: needs root to change users and mount"; exit 77; }
need setpriv prlimit flock cmp
need_fake_clock
id 65534 >/dev/null 2>&1 || { echo "SKIP: no user 65534"; exit 77; }
chmod 755 "$scratch"

# A board in $scratch/$1: ansi/greet3.ans (the screen of 1 December 1992), a
# logon screen and the configuration, all owned by root.
make_board() {
  board=$scratch/$1
  mkdir -p "$board/ansi"
  head -c 40000 /dev/urandom >"$board/ansi/greet3.ans"
  head -c 3000 /dev/urandom >"$board/old.bytes"
  cp "$board/old.bytes" "$board/logon.ans"
  printf 'ansi/\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
  chmod 755 "$board" "$board/ansi"
  chmod 644 "$board/ansi/greet3.ans" "$board/YULCFG.DAT" "$board/old.bytes"
}

# Runs the install run in the board as user 65534, with any prlimit options.
run_as_job_user() {
  run_as --reuid=65534 --regid=65534 --clear-groups -- "$@"
}

# The same with the setpriv options before "--" and the prlimit options after.
run_as() {
  local ids=()
  while [[ $1 != -- ]]; do
    ids+=("$1")
    shift
  done
  shift
  (cd "$board" && setpriv "${ids[@]}" prlimit "$@" -- "$at_time" "1992-12-01 10:00:00" \
    "$yulegram" ansi </dev/null >"$scratch/$case.out" 2>&1)
  status=$?
  [[ $status == 0 ]] || fail "$case: exit status $status"
}

expect_logon() {
  cmp -s "$board/logon.ans" "$1" || fail "$case: logon.ans is not $1 ($(stat -c %s "$board/logon.ans") bytes)"
}

expect_report() {
  grep -qF "$1" "$scratch/$case.out" || fail "$case: no '$1' in: $(tr '\r' ' ' <"$scratch/$case.out")"
}

expect_only() {
  local names
  names=$(listing "$board")
  [[ $names == "$1" ]] || fail "$case: folder holds: $names"
}

case="file-size limit in a folder not the user's"
make_board limit
chown 65534:65534 "$board/logon.ans"
run_as_job_user --fsize=1024:1024
expect_logon "$board/old.bytes"
expect_report "Cannot copy to logon.ans: File too large"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

# A file-size limit that the new screen (40000 bytes) reaches exactly is no
# failure, and one a byte lower is: in the user's own folder, where a temporary
# replaces the file, and in one not the user's, where it is written in place.
for folder in "the user's own folder" "a folder not the user's"; do
  for limit in 40000 39999; do
    case="a file-size limit of $limit in $folder"
    make_board "limit-${folder%% *}-$limit"
    if [[ $folder == the* ]]; then chown -R 65534:65534 "$board"; else chown 65534:65534 "$board/logon.ans"; fi
    run_as_job_user --fsize=$limit:$limit
    if [[ $limit == 40000 ]]; then
      expect_logon "$board/ansi/greet3.ans"
      expect_report "1 file copied"
    else
      expect_logon "$board/old.bytes"
      expect_report "Cannot copy to logon.ans: File too large"
    fi
    expect_only "YULCFG.DAT ansi logon.ans old.bytes "
  done
done

# A full disk: tmpfs gives back what a refused reservation took, ext4 keeps it
# and leaves the file grown, which the run must cut back to the old size.
for fs in tmpfs ext4; do
  case="full $fs disk in a folder not the user's"
  mkdir -p "$scratch/$fs"
  if [[ $fs == tmpfs ]]; then
    mount -t tmpfs -o size=128k tmpfs "$scratch/$fs" 2>/dev/null
  else
    command -v mkfs.ext4 >/dev/null && truncate -s 4M "$scratch/ext4.img" &&
      mkfs.ext4 -q -m 0 "$scratch/ext4.img" && mount -o loop "$scratch/ext4.img" "$scratch/$fs" 2>/dev/null
  fi || { echo "SKIP $case: no $fs could be mounted"; continue; }
  at_exit umount -l "$scratch/$fs"
  make_board "$fs/board"
  chown 65534:65534 "$board/logon.ans"
  # Leaves less room than the new screen needs.
  free=$(df --output=avail -k "$board" | tail -n 1)
  head -c $(((free - 16) * 1024)) /dev/zero >"$board/filler" 2>/dev/null
  run_as_job_user
  expect_logon "$board/old.bytes"
  expect_report "Cannot copy to logon.ans: No space left on device"
  expect_only "YULCFG.DAT ansi filler logon.ans old.bytes "
  rm "$board/filler"
  run_as_job_user
  expect_logon "$board/ansi/greet3.ans"
  expect_report "1 file copied"
  [[ $(stat -c %U "$board/logon.ans") == nobody ]] || fail "$case: owner changed"
done

case="shared sticky folder"
make_board sticky
chmod 1777 "$board"
chmod 666 "$board/logon.ans"
run_as_job_user
expect_logon "$board/ansi/greet3.ans"
expect_report "1 file copied"
[[ $(stat -c %U:%a "$board/logon.ans") == root:666 ]] || fail "$case: owner or mode changed"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

case="shared sticky folder with a file-size limit"
make_board sticky-limit
chmod 1777 "$board"
chmod 666 "$board/logon.ans"
run_as_job_user --fsize=1024:1024
expect_logon "$board/old.bytes"
expect_report "Cannot copy to logon.ans:"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

# A screen larger than the memory the run may take: the old and the new bytes
# of a file written in place wait in scratch files, not in memory. (A
# sanitizer's own reservations do not fit such a limit.)
case="a large screen under a memory limit, in a folder not the user's"
if grep -q __asan_init "$yulegram"; then
  echo "SKIP $case: a sanitized build"
else
  make_board memory
  head -c 100000000 /dev/urandom >"$board/ansi/greet3.ans"
  chown 65534:65534 "$board/logon.ans"
  run_as_job_user --data=$((64 * 1024 * 1024))
  expect_logon "$board/ansi/greet3.ans"
  expect_report "1 file copied"
  expect_only "YULCFG.DAT ansi logon.ans old.bytes "
  rm -rf "$board"
fi

# A chroot without /proc: root's daily run on root's own board names the new
# screen's temporary through its handle, which root may on every Linux.
case="root's own board where no proc file system is mounted"
if grep -q __asan_init "$yulegram"; then
  echo "SKIP $case: a sanitized build, whose runtime reads /proc"
else
  make_board no-proc
  (cd "$board" && unshare --mount --propagation private bash -c 'mount -t tmpfs tmpfs /proc && exec "$@"' \
    no-proc "$at_time" "1992-12-01 10:00:00" "$yulegram" ansi </dev/null >"$scratch/$case.out" 2>&1) ||
    fail "$case: exit status $?"
  expect_logon "$board/ansi/greet3.ans"
  expect_report "1 file copied"
  expect_only "YULCFG.DAT ansi logon.ans old.bytes "
fi

# A logon screen named with a trailing slash asks for a folder: the kernel
# makes no file of that name (EISDIR), and neither does the copy.
case="the logon screen named as a folder that is not there"
make_board slash
mkdir -m 755 "$board/afiles"
printf 'ansi/\r\nafiles/newfile/\r\n' >"$board/YULCFG.DAT"
(cd "$board" && "$at_time" "1992-12-01 10:00:00" "$yulegram" ansi </dev/null >"$scratch/$case.out" 2>&1) ||
  fail "$case: exit status $?"
expect_report "Cannot copy to afiles/newfile/: Is a directory"
[[ $(listing "$board/afiles") == "" ]] || fail "$case: the run left $(listing "$board/afiles")"

# A shared group's folder: user 2001 of group 3000 runs the board of user 2000.
# The new file cannot be given to 2000, but keeps the group, so that 2000 can
# still read it; where neither can be kept, the file is written where it
# stands and keeps both.
shared_board() {
  make_board "$1"
  chown -R 2000:3000 "$board"
  chmod 770 "$board"
  chmod 660 "$board/logon.ans"
  chmod 640 "$board/ansi/greet3.ans" "$board/YULCFG.DAT"
  chmod 750 "$board/ansi"
}

case="a shared group's folder"
shared_board group
run_as --reuid=2001 --regid=2001 --groups=3000 --
expect_logon "$board/ansi/greet3.ans"
expect_report "1 file copied"
[[ $(stat -c %g:%a "$board/logon.ans") == 3000:660 ]] ||
  fail "$case: group or mode lost: $(stat -c %u:%g:%a "$board/logon.ans")"
setpriv --reuid=2000 --regid=2000 --groups=3000 cat "$board/logon.ans" >/dev/null 2>&1 ||
  fail "$case: the board's owner can no longer read its logon screen"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

case="a folder where neither the owner nor the group can be kept"
shared_board neither
chmod 777 "$board"
chmod 666 "$board/logon.ans"
chmod 644 "$board/ansi/greet3.ans" "$board/YULCFG.DAT"
chmod 755 "$board/ansi"
run_as --reuid=2001 --regid=2001 --clear-groups --
expect_logon "$board/ansi/greet3.ans"
expect_report "1 file copied"
[[ $(stat -c %u:%g:%a "$board/logon.ans") == 2000:3000:666 ]] ||
  fail "$case: owner, group or mode lost: $(stat -c %u:%g:%a "$board/logon.ans")"
expect_only "YULCFG.DAT ansi logon.ans old.bytes "

# Two boards' runs at once over one logon screen in a shared sticky folder,
# where both write it in place, with screens of different sizes: one writer at
# a time, so the screen is always one of the two whole.
case="two runs at once writing in place"
shared=$scratch/shared
mkdir -m 1777 "$shared"
head -c 3000 /dev/urandom >"$shared/logon.ans"
chmod 666 "$shared/logon.ans"
for side in a:2500000 b:1000000; do
  make_board "pair-${side%:*}"
  head -c "${side#*:}" /dev/urandom >"$board/ansi/greet3.ans"
  printf 'ansi/\r\n%s\r\n' "$shared/logon.ans" >"$board/YULCFG.DAT"
done
torn=0
reports=0 report=''
for _ in $(seq 1 200); do
  for side in a b; do
    (cd "$scratch/pair-$side" && setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$at_time" "1992-12-01 10:00:00" "$yulegram" ansi </dev/null >"$scratch/pair-$side.out" 2>&1) &
  done
  wait
  cmp -s "$shared/logon.ans" "$scratch/pair-a/ansi/greet3.ans" ||
    cmp -s "$shared/logon.ans" "$scratch/pair-b/ansi/greet3.ans" || torn=$((torn + 1))
  for side in a b; do
    grep -q "1 file copied" "$scratch/pair-$side.out" && continue
    reports=$((reports + 1))
    [[ -n $report ]] || report=$(tr '\r' ' ' <"$scratch/pair-$side.out")
  done
done
[[ $torn == 0 ]] || fail "$case: the logon screen was torn after $torn of 200 pairs"
[[ $reports == 0 ]] || fail "$case: $reports of 400 runs did not copy; the first said: $report"
[[ $(listing "$shared") == "logon.ans " ]] || fail "$case: the shared folder holds: $(listing "$shared")"

# Another run of the job's user that writes the same file in place for longer
# than a run waits (its journal live: named as journals are, the user's own,
# locked): the run gives up, says so, and the file stays as it was. Setup's
# write of YULCFG.DAT in a folder the user may not add to waits the same way.
# A lock on the file itself, which any user who may read it could take, holds
# nothing up (killed_in_place).
case="a writer's journal held past the wait"
make_board locked
chmod 1777 "$board"
chmod 666 "$board/logon.ans"
setup=$scratch/locked-setup
mkdir -m 755 "$setup" "$scratch/locked-tmp"
chown 65534:65534 "$scratch/locked-tmp"
printf 'old\r\n' >"$setup/YULCFG.DAT"
chown 65534:65534 "$setup/YULCFG.DAT"
# live_journal FOLDER FILE: a journal of user 65534's in FOLDER whose head
# names FILE (files/journal_format.h), locked by this shell on a handle of its own.
live_journal() {
  local at=$1/.yulegram-journal-00000000000000a$((++journals)) target=$2
  {
    printf 'yulegram journal 1\ntarget %d\n%s\n' "$(printf %s "$target" | wc -c)" "$target"
    stat -c $'device %d\ninode %i\nold size %s' "$target"
    printf 'new size 0\nnew sum %016x\nold sum ----------------\n\n' 0
  } >"$at"
  chown 65534:65534 "$at"
  exec {held}<"$at"
  flock -x "$held"
  held_journals+=("$held")
}
journals=0 held_journals=()
live_journal "$board" "$board/logon.ans"
live_journal "$scratch/locked-tmp" "$setup/YULCFG.DAT"
(cd "$setup" && printf 'ansi/\r\nlogon.ans\r\ny' | TMPDIR=$scratch/locked-tmp setpriv --reuid=65534 \
  --regid=65534 --clear-groups "$yulegram" setup >"$scratch/locked-setup.out" 2>&1) &
setup_run=$!
run_as_job_user
wait "$setup_run"
for held in "${held_journals[@]}"; do exec {held}<&-; done
expect_logon "$board/old.bytes"
expect_report "Cannot copy to logon.ans: Locked by another process"
grep -qF "Permission denied in module RERE" "$scratch/locked-setup.out" ||
  fail "$case: setup: no 'Permission denied' in: $(tr '\r' ' ' <"$scratch/locked-setup.out")"
cmp -s "$setup/YULCFG.DAT" <(printf 'old\r\n') || fail "$case: setup wrote YULCFG.DAT under the lock"
expect_only ".yulegram-journal-00000000000000a1 YULCFG.DAT ansi logon.ans old.bytes "

finish board_folder
