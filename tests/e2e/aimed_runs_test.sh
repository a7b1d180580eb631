#!/bin/bash
# Runs that another user tries to aim at files they may not write or read: a
# board folder of mode 0777 owned by `nobody`, who is the attacker, with the
# daily run and setup started by root; links in a shared sticky folder; a
# board owner's own link, which must still be followed; and root's own board
# that an ACL lets nobody write.
# Usage: aimed_runs_test.sh <yulegram binary>
set -u
yulegram=$1
# shellcheck source=../support/checks.sh
source "$(dirname "$0")/../support/checks.sh"
[[ $(id -u) == 0 ]] || { echo "SKIP: needs root to run as root and as other users"; exit 77; }
need setpriv cmp script setfacl
need_fake_clock
id 65534 >/dev/null 2>&1 || { echo "SKIP: no user 65534"; exit 77; }
chmod 755 "$scratch"

# shellcheck source=../support/root_vault.sh
source "$(dirname "$0")/../support/root_vault.sh"

# A board in $scratch/$1 as its owner `nobody` leaves it: mode 0777, the
# screen of 1 December 1992 in ansi/, a logon screen and the configuration.
make_board() {
  board=$scratch/$1
  mkdir -p "$board/ansi"
  head -c 5000 /dev/urandom >"$board/ansi/greet3.ans"
  printf 'old logon screen\r\n' >"$board/logon.ans"
  printf 'ansi/\r\nlogon.ans\r\n' >"$board/YULCFG.DAT"
  chown -R 65534:65534 "$board"
  chmod 777 "$board"
  out=$scratch/$1.out
  reset_vault
}

# The daily run of 1 December 1992 in the board, as root or with a runner's
# setpriv options before it.
daily_run() {
  daily_run_on "1992-12-01 10:00:00" "$@"
}

# daily_run_on DATE [RUNNER...]: the same on another day.
daily_run_on() {
  local day=$1
  shift
  (cd "$board" && "$@" "$at_time" "$day" "$yulegram" ansi </dev/null >"$out" 2>&1)
  local status=$?
  [[ $status == 0 ]] || fail "$case: exit status $status"
}

expect_output() {
  grep -qF -- "$1" "$out" || fail "$case: no '$1' in: $(tail -n 4 "$out" | tr -d '\r' | tr '\n' '|')"
}


# swapped_runs UID TARGET [as_nobody]: 200 daily runs while user UID swaps, in
# the board's folder, a logon.ans of its own for its link to TARGET and back.
# Sets overwritten to the number of runs after which TARGET had changed; each
# time it is put back from the copy taken first.
swapped_runs() {
  local uid=$1 target=$2 swapper
  shift 2
  cp "$target" "$scratch/target.bytes"
  # The swapper stops by itself once the runs are done, should the kill miss it.
  # shellcheck disable=SC2016 # the swapper's script expands its own arguments
  setpriv --reuid="$uid" --regid="$uid" --clear-groups bash -c 'cd "$1" && umask 0 &&
    printf "theirs\r\n" >decoy && while [[ ! -e stop ]]; do
      ln -sfn "$2" link.new && mv -Tf link.new logon.ans
      cp decoy file.new && mv -Tf file.new logon.ans
    done' swapper "$board" "$target" >/dev/null 2>&1 &
  swapper=$!
  overwritten=0
  for _ in $(seq 1 200); do
    daily_run "$@"
    if ! cmp -s "$target" "$scratch/target.bytes"; then
      overwritten=$((overwritten + 1))
      cp "$scratch/target.bytes" "$target"
    fi
  done
  touch "$board/stop"
  kill "$swapper" 2>/dev/null
  wait "$swapper" 2>/dev/null
}

case="logon.ans a link to a root-only file"
make_board link
as_nobody ln -sfn "$vault/secret" "$board/logon.ans"
daily_run
secret_untouched
expect_output "Cannot copy to logon.ans: Permission denied"

case="the link swapped in and out while root's runs repeat"
make_board race
swapped_runs 65534 "$vault/secret"
[[ $overwritten == 0 ]] || fail "$case: the root-only file was overwritten in $overwritten of 200 runs"

case="logon.ans a dangling link into a root-only folder"
make_board dangling
as_nobody ln -sfn "$vault/cron-job" "$board/logon.ans"
daily_run
[[ -e $vault/cron-job ]] && fail "$case: a file appeared in the root-only folder"
expect_output "Cannot copy to logon.ans: Not writing through a dangling symbolic link"

case="a board user's own dangling link"
make_board own-dangling
as_nobody ln -sfn "$board/new-logon.ans" "$board/logon.ans"
daily_run as_nobody
[[ -e $board/new-logon.ans ]] && fail "$case: written through"
[[ -L $board/logon.ans ]] || fail "$case: the link is gone"
expect_output "Cannot copy to logon.ans: Not writing through a dangling symbolic link"

case="greet3.ans a link to a root-only file"
make_board greeting
as_nobody ln -sfn "$vault/secret" "$board/ansi/greet3.ans"
daily_run
grep -q SECRET "$board/logon.ans" && fail "$case: the root-only file landed in logon.ans"
expect_output "Cannot copy ansi/greet3.ans: Permission denied"

case="setup as root, YULCFG.DAT a link to a root-only file"
make_board setup
as_nobody ln -sfn "$vault/secret" "$board/YULCFG.DAT"
(cd "$board" && printf 'ansi/\r\nlogon.ans\r\ny' | "$yulegram" setup >"$out" 2>&1)
secret_untouched
expect_output "Path/File access error in module RERE"

case="the daily run as root, YULCFG.DAT a link to a root-only file"
make_board config
as_nobody ln -sfn "$vault/secret" "$board/YULCFG.DAT"
daily_run
grep -q SECRET "$out" && fail "$case: the root-only file was shown"
expect_output "Path/File access error in module RERE"

case="YULCFG.DAT aimed at a root-only folder"
make_board aimed
printf 'ansi/\r\n%s\r\n' "$vault/logon.ans" >"$board/YULCFG.DAT"
daily_run
[[ -e $vault/logon.ans ]] && fail "$case: root wrote in the root-only folder"
expect_output "Cannot copy to $vault/logon.ans: Permission denied"

# The board owner's own link, to a file the owner may write, is followed in the
# owner's runs and in root's: the link stays, its target gets the screen.
for runner in root nobody; do
  case="the owner's link in a run by $runner"
  make_board "owner-link-$runner"
  chmod 755 "$board"
  mkdir "$board/afiles"
  printf 'old\r\n' >"$board/afiles/real.ans"
  chown -R 65534:65534 "$board/afiles"
  as_nobody ln -sfn afiles/real.ans "$board/logon.ans"
  if [[ $runner == root ]]; then daily_run; else daily_run as_nobody; fi
  expect_output "1 file copied"
  cmp -s "$board/afiles/real.ans" "$board/ansi/greet3.ans" || fail "$case: the target was not written"
  [[ -L $board/logon.ans ]] || fail "$case: the link was replaced"
  [[ $(stat -c %U "$board/afiles/real.ans") == nobody ]] || fail "$case: the owner changed"
done

# A shared sticky folder: links are followed as the kernel's protected_symlinks
# allows, whether or not it is switched on: only a link of the runner or of the
# folder's owner (root here).
for maker in 2002 65534 0; do
  case="a link made by $maker in a shared sticky folder, run by nobody"
  make_board "sticky-$maker"
  chown root:root "$board"
  chmod 1777 "$board"
  printf 'target\r\n' >"$scratch/sticky-$maker.target"
  chmod 666 "$scratch/sticky-$maker.target"
  rm "$board/logon.ans"
  setpriv --reuid="$maker" --regid="$maker" --clear-groups ln -s "$scratch/sticky-$maker.target" \
    "$board/logon.ans"
  daily_run as_nobody
  if [[ $maker == 2002 ]]; then
    expect_output "Cannot copy to logon.ans: Permission denied"
    grep -q target "$scratch/sticky-$maker.target" || fail "$case: followed"
  else
    expect_output "1 file copied"
    cmp -s "$scratch/sticky-$maker.target" "$board/ansi/greet3.ans" || fail "$case: not followed"
  fi
done

# The same race in a shared sticky folder, against a run of the board's user:
# another user swaps their own logon.ans for their link to a file of the
# runner's and back. The walk opens what it looked at, so the link is never
# followed, whenever the swap comes.
case="a stranger's link swapped in a shared sticky folder while the runs repeat"
make_board sticky-race
chown root:root "$board"
chmod 1777 "$board"
printf 'the runner'"'"'s own file\r\n' >"$scratch/victim"
chown 65534:65534 "$scratch/victim"
rm "$board/logon.ans"
swapped_runs 2002 "$scratch/victim" as_nobody
[[ $overwritten == 0 ]] || fail "$case: the runner's file was overwritten in $overwritten of 200 runs"

# A COMSPEC program, on the run's terminal (a pty of script's), notes whose it
# is, its terminal and what it got of the runner's environment.
recorder=$scratch/comspec.sh
cat >"$recorder" <<'EOF'
#!/bin/sh
echo "uid=$(id -u) tty=$(tty) HOME=$HOME SECRET_TOKEN=$SECRET_TOKEN" >comspec.record
EOF
chmod 755 "$recorder"
left_aside="yulegram: COMSPEC is left aside: this run as root has the rights of nobody"

# comspec_run [RUNNER...]: the daily run of 1 December 1992 on a pty, with
# COMSPEC set and a secret of the runner's in the environment.
comspec_run() {
  local command
  command=$(printf '%q ' "$@" "$at_time" "1992-12-01 10:00:00" "$yulegram" ansi)
  (cd "$board" && HOME=/root SECRET_TOKEN=root-only COMSPEC=$recorder \
    script -qec "$command" /dev/null </dev/null >"$out" 2>&1)
  local status=$?
  [[ $status == 0 ]] || fail "$case: exit status $status"
}

# Root with the board user's rights: a program of that user's on root's
# terminal, with root's environment, could type into root's shell after the
# run. The built-in copy copies instead, and the run says why.
case="root's run on nobody's board with COMSPEC set"
make_board comspec
comspec_run
[[ -e $board/comspec.record ]] && fail "$case: COMSPEC ran: $(cat "$board/comspec.record")"
expect_output "$left_aside"
expect_output "1 file copied"
cmp -s "$board/logon.ans" "$board/ansi/greet3.ans" || fail "$case: the screen was not copied"

# Everyone else's runs keep COMSPEC: the board user's own, and root's on root's board.
for runner in nobody root; do
  case="$runner's run on $runner's board with COMSPEC set"
  make_board "comspec-$runner"
  if [[ $runner == root ]]; then
    chown -R root:root "$board"
    chmod 755 "$board"
    comspec_run
  else
    comspec_run setpriv --reuid=65534 --regid=65534 --clear-groups
  fi
  grep -q "^uid=$(id -u "$runner") tty=/dev/pts/" "$board/comspec.record" 2>/dev/null ||
    fail "$case: COMSPEC did not run as $runner on the terminal: $(cat "$board/comspec.record" 2>&1)"
  grep -qF "COMSPEC is left aside" "$out" && fail "$case: COMSPEC was said to be left aside"
done

# Root's own board: root keeps its rights, so nothing on the way may be another
# user's. The run refuses and says whose rights to run with.
case="root's board, the logon file in a folder of nobody's"
make_board root-board
chown -R root:root "$board"
chmod 755 "$board"
mkdir "$board/afiles"
chown 65534:65534 "$board/afiles"
printf 'ansi/\r\nafiles/logon.ans\r\n' >"$board/YULCFG.DAT"
daily_run
[[ -e $board/afiles/logon.ans ]] && fail "$case: written"
expect_output "Cannot copy to afiles/logon.ans: afiles/ can be changed by another user: run yulegram as the board's user"

# A folder of root's that every user may change refuses the run at its start:
# the refusal alone on standard output, between two line ends.
case="root's run in a folder of root's that anyone may change"
refused=$scratch/refused
mkdir "$refused"
chmod 777 "$refused"
(cd "$refused" && "$yulegram" ansi </dev/null >"$scratch/refused.out" 2>/dev/null)
status=$?
[[ $status == 0 ]] || fail "$case: exit status $status"
printf '\r\n%s\r\n' "yulegram: the current directory can be changed by another user: run yulegram as the board's user" >"$scratch/refusal"
cmp -s "$scratch/refused.out" "$scratch/refusal" ||
  fail "$case: printed $(cat -v "$scratch/refused.out")"
[[ $(listing "$refused") == "" ]] || fail "$case: the run left $(listing "$refused")"

case="root's board, YULCFG.DAT nobody's"
make_board root-config
chown root:root "$board" "$board/ansi" "$board/ansi/greet3.ans" "$board/logon.ans"
chmod 755 "$board"
daily_run
expect_output "Path/File access error in module RERE"
cmp -s "$board/logon.ans" <(printf 'old logon screen\r\n') || fail "$case: logon.ans was written"

# Root's own board, all root's by owner and mode, but with an ACL entry that
# lets nobody write. `ls -l` shows drwxrwxr-x+ root root: the group bits are
# the ACL's mask.
acl_board() {
  make_board "$1"
  chown -R root:root "$board"
  chmod 755 "$board" "$board/ansi"
  chmod 644 "$board/YULCFG.DAT" "$board/logon.ans" "$board/ansi/greet3.ans"
}
through_acl="can be changed by another user through its ACL: run yulegram as the board's user"

# nobody writes greet3.ans, whose copy over logon.ans is a configuration, and
# a greet4.ans; renames that logon.ans to YULCFG.DAT; and the next day's run
# would write nobody's bytes in the root-only folder.
case="root's board and its ansi/ that an ACL lets nobody write"
acl_board acl-board
setfacl -m u:nobody:rwx "$board" "$board/ansi"
# shellcheck disable=SC2016 # the attacker's script expands its own arguments
as_nobody sh -c 'cd "$1" && rm -f ansi/greet3.ans && printf "\r\n%s\r\n" "$2" >ansi/greet3.ans &&
  printf "nobody'"'"'s bytes\r\n" >greet4.ans' attack "$board" "$vault/evil3"
daily_run_on "1992-12-22 10:00:00"
expect_output "yulegram: the current directory $through_acl"
grep -q evil3 "$board/logon.ans" && fail "$case: greet3.ans was copied over logon.ans"
as_nobody mv -f "$board/logon.ans" "$board/YULCFG.DAT"
daily_run_on "1992-12-23 10:00:00"
expect_output "yulegram: the current directory $through_acl"
[[ -e $vault/evil3 ]] && fail "$case: root wrote nobody's bytes in the root-only folder"

# Each one alone: the folder of the greetings, and the folder where root's new
# logon screen would take nobody's write from the default ACL.
case="root's board, ansi/ that an ACL lets nobody write"
acl_board acl-ansi
setfacl -m u:nobody:rwx "$board/ansi"
daily_run_on "1992-12-22 10:00:00"
expect_output "Cannot copy ansi/greet3.ans: ansi/ $through_acl"
cmp -s "$board/logon.ans" <(printf 'old logon screen\r\n') || fail "$case: logon.ans was written"

case="root's board, afiles/ whose default ACL gives nobody root's new files"
acl_board acl-default
mkdir -m 755 "$board/afiles"
printf 'ansi/\r\nafiles/logon.ans\r\n' >"$board/YULCFG.DAT"
setfacl -d -m u:nobody:rwx "$board/afiles"
daily_run_on "1992-12-22 10:00:00"
expect_output "Cannot copy to afiles/logon.ans: afiles/ $through_acl"
[[ -e $board/afiles/logon.ans ]] && fail "$case: written"

# With the ACL on YULCFG.DAT alone, nobody aims the copy at a root-only file
# and a screen that nobody may read.
case="root's board, YULCFG.DAT that an ACL lets nobody write"
acl_board acl-config
setfacl -m u:nobody:rw "$board/YULCFG.DAT"
# shellcheck disable=SC2016 # the attacker's script expands its own arguments
as_nobody sh -c 'printf "%s \r\n\r\n" "$1" >"$2"' attack "$vault/secret" "$board/YULCFG.DAT"
daily_run_on "1992-12-22 10:00:00"
expect_output "Path/File access error in module RERE"
[[ -e $board/greet3.ans ]] && fail "$case: the root-only file was copied to $(cat "$board/greet3.ans")"

finish aimed_runs
