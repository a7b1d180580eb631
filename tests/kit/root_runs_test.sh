#!/bin/bash
# The kit's commands started by root in a board folder that its user, nobody
# (uid 65534), owns and may fill with anything: the attacker. Nothing of
# root's may be written, created, read into the log or shown, no name may make
# a command wait, and the bytes of the board never reach a terminal as they
# are. Then the board operator's side: root's crontab lines leave the log the
# board user's, a full disk's mail says why, a board set up in the season gets
# its everyday screen back.
#
#   root_runs_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh" "$1" "$2"
[[ $(id -u) == 0 ]] || { echo "SKIP: needs root to run as root and as other users"; exit 77; }
need setpriv cmp timeout mkfifo unshare mount od
id 65534 >/dev/null 2>&1 || { echo "SKIP: no user 65534"; exit 77; }
chmod 755 "$scratch"

# shellcheck source=../support/root_vault.sh
source "$source/tests/support/root_vault.sh"

# A board of nobody's, mode 0777 as a careless owner leaves it.
board=$scratch/board
fresh_board() {
  new_board "$board"
  printf '%b' "${1:-ansi/\\r\\nlogon.ans\\r\\n}" >"$board/YULCFG.DAT"
  chown -R 65534:65534 "$board"
  chmod 777 "$board"
  reset_vault
}
out=$scratch/out
# as_root WHEN COMMAND...: a kit command by root in the board at WHEN, ended
# after 20 seconds; its standard output and error in $out, its status in $status.
as_root() {
  local when=$1
  shift
  (cd "$board" && at "$when" timeout 20 "$@" </dev/null >"$out" 2>&1)
  status=$?
  [[ $status != 124 ]] || fail "$what: the command hung"
}
log=$board/yulegram.log

# --- a logon screen and a greeting that lead to root's file ------------------------
what="the season's save with logon.ans a link to a root file"
fresh_board
ln -sf "$vault/secret" "$board/logon.ans"
as_root '1992-11-28 00:00:00' "$kit/yulegram-season" save
secret_untouched
what="the season's restore with a greeting a link to the same root file"
printf 'kept by the attacker\r\n' >"$board/logon.ans.everyday"
chown 65534:65534 "$board/logon.ans.everyday"
printf 'SECRET LINE 1 of November\r\n' >"$vault/secret"
cp "$vault/secret" "$scratch/secret.bytes"
rm "$board/ansi/greet3.ans"
ln -s "$vault/secret" "$board/ansi/greet3.ans"
as_root '1992-12-26 00:00:00' "$kit/yulegram-season" restore
secret_untouched
no_secret_in "$out" "$log"

# --- YULCFG.DAT a link to a root-only file -------------------------------------------
for command in yulegram-log yulegram-season "yulegram-preview 1992-12-22 ."; do
  what="$command with YULCFG.DAT a link to a root-only file"
  fresh_board
  ln -sf "$vault/secret" "$board/YULCFG.DAT"
  read -ra words <<<"$command"
  as_root '1992-12-22 00:05:00' "$kit/${words[0]}" "${words[@]:1}"
  [[ $status != 0 ]] || fail "$what: status 0"
  no_secret_in "$out" "$log"
  secret_untouched
done

# --- the log a link to a file of root's: the shipped crontab lines in root's crontab -
crontab_file=$source/examples/cron/yulegram.crontab
mapfile -t cron_env < <(grep -E '^[A-Z_]+=' "$crontab_file" | sed "s|/usr/bin/yulegram|$kit/yulegram|g")
# cron_line N WHEN: runs line N of the shipped crontab (1: the daily run, 2: the
# season's end) as root's cron does, with /srv/bbs the board and the commands
# those under test; output in $out.
cron_line() {
  local command
  command=$(grep -E '^[0-9]' "$crontab_file" | sed -n "$1p" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; print }' |
    sed "s|/srv/bbs|$board|g; s|/usr/bin/yulegram|$kit/yulegram|g")
  (cd / && env -i PATH=/usr/bin:/bin HOME=/root LOGNAME=root SHELL=/bin/sh "${cron_env[@]}" \
    "$at_time" "$2" timeout 20 /bin/sh -c "$command" >"$out" 2>&1)
  status=$?
}
for line in 1 2; do
  what="crontab line $line as root with yulegram.log a link into root's folder"
  fresh_board 'ansi/\nssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAttacker attacker@board\n\r\nlogon.ans\r\n'
  ln -s "$vault/authorized_keys" "$log"
  cron_line "$line" '2026-12-26 00:05:00'
  [[ ! -e $vault/authorized_keys ]] || fail "$what: root's file was created: $(head -c 300 "$vault/authorized_keys")"
  secret_untouched
done

# --- the board's bytes never reach a terminal as they are ----------------------------
# A title, a clipboard write and a clear screen in the names, and a C1 control
# in UTF-8 (CSI as C2 9B).
sequences='ansi/\e]52;c;cHduZWQ=\a\e[2J\xc2\x9b2J/\r\nlogon\e]0;PWNED\a.ans\r\n'
for command in yulegram-log yulegram-season "yulegram-preview 1992-12-22 ."; do
  what="$command with escape sequences in YULCFG.DAT"
  fresh_board "$sequences"
  read -ra words <<<"$command"
  as_root '1992-12-26 00:05:00' "$kit/${words[0]}" "${words[@]:1}"
  for file in "$out" "$log"; do
    [[ -e $file ]] || continue
    ! LC_ALL=C grep -q $'\e' "$file" || fail "$what: an escape byte in ${file##*/}"
    ! LC_ALL=C grep -qP '\xc2[\x80-\x9f]' "$file" || fail "$what: a C1 control in ${file##*/}"
  done
done
# The preview shows a greeting's colours, but no sequence that acts on the
# terminal or makes it answer.
what="a preview of a greeting with sequences that act"
fresh_board
# shellcheck disable=SC2016 # DECRQSS is ESC P $ q
printf '\e[1;31mRED\e[0m \e]52;c;cHduZWQ=\a\e]0;PWNED\a\e[21t\eP$qm\e\\\x9b6n\r\n' >"$board/ansi/greet3.ans"
as_root '1992-12-22 00:05:00' "$kit/yulegram-preview" 1992-12-22 .
LC_ALL=C grep -qF $'\e[1;31mRED' "$out" || fail "$what: the colour is not kept"
for sequence in $'\e]52' $'\e]0;' $'\e[21t' $'\eP'; do
  ! LC_ALL=C grep -qF "$sequence" "$out" || fail "$what: $(printf '%q' "$sequence") reaches the terminal"
done

# --- a pipe in a file's place makes nothing wait ----------------------------------------
for name in ansi/greet1.ans ansi/greet3.ans YULCFG.DAT logon.ans logon.ans.everyday yulegram.log; do
  for command in yulegram-log "yulegram-season restore" "yulegram-season save" "yulegram-preview 1992-12-22 ."; do
    what="$command with $name a pipe"
    fresh_board
    rm -f "$board/$name"
    mkfifo -m 666 "$board/$name"
    chown 65534:65534 "$board/$name"
    read -ra words <<<"$command"
    as_root '1992-12-22 00:05:00' "$kit/${words[0]}" "${words[@]:1}"
  done
done

# --- a folder swapped for a link while root's commands run --------------------------------
# The logon screen lies in afiles/, which nobody swaps, again and again, for a
# link to root's folder; the kept copy and the greeting stand in both.
what="the season and the daily run with the logon screen's folder swapped"
fresh_board 'ansi/\r\nafiles/secret\r\n'
mkdir "$board/afiles.real"
cp "$examples/board/logon.ans" "$board/afiles.real/secret"
cp "$examples/board/ansi/greet3.ans" "$board/afiles.real/secret.everyday"
chown -R 65534:65534 "$board"
# shellcheck disable=SC2016 # the swapper's script expands its own arguments
as_nobody bash -c 'cd "$1" && while [[ ! -e stop ]]; do
    ln -sfn "$2" afiles.new && mv -Tf afiles.new afiles
    ln -sfn afiles.real afiles.new && mv -Tf afiles.new afiles
  done' swapper "$board" "$vault" >/dev/null 2>&1 &
swapper=$!
for when in '1992-11-28 00:00:00' '1992-12-22 00:05:00' '1992-12-26 00:00:00'; do
  for _ in $(seq 1 20); do
    as_root "$when" "$kit/yulegram-season"
    as_root "$when" "$kit/yulegram-log"
  done
done
touch "$board/stop"
wait "$swapper"
secret_untouched

# --- no fake clock left behind ----------------------------------------------------------
what="root's daily run"
fresh_board
before=$(find /dev/shm -maxdepth 1 -name '*faketime*' | wc -l)
(cd "$board" && timeout 20 "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1)
[[ $(find /dev/shm -maxdepth 1 -name '*faketime*' | wc -l) == "$before" ]] ||
  fail "$what left names in /dev/shm: $(ls /dev/shm)"

# --- a COMSPEC program of the board user's on root's terminal -------------------------
# The daily run of root takes the board user's rights: a program that COMSPEC
# names would run as that user with root's environment and terminal, so the
# built-in copy copies instead, as in the program's own run of root.
what="root's daily run with COMSPEC set"
fresh_board
# shellcheck disable=SC2016 # the recorder expands them when it runs
printf '#!/bin/sh\necho "uid=$(id -u) HOME=$HOME token=$SECRET_TOKEN" >%q\n' "$scratch/comspec-ran" >"$scratch/comspec"
chmod 755 "$scratch/comspec"
chmod 777 "$scratch"
(cd "$board" && SECRET_TOKEN=root-only COMSPEC=$scratch/comspec at '2026-12-22 00:05:00' timeout 20 \
  "$kit/yulegram-log" --every-year </dev/null >"$out" 2>&1)
status=$?
chmod 755 "$scratch"
[[ ! -e $scratch/comspec-ran ]] || fail "$what: COMSPEC ran: $(cat "$scratch/comspec-ran")"
{ [[ $status == 0 ]] && cmp -s "$board/logon.ans" "$board/ansi/greet3.ans"; } ||
  fail "$what: no greet3.ans by the built-in copy (status $status): $(cat "$out" "$log")"

# --- the operator's side ---------------------------------------------------------------
# Root's commands work as the board's user: what they write is that user's.
what="root's season and preview on the board user's board"
fresh_board
as_root '1992-11-28 00:00:00' "$kit/yulegram-season" save
[[ $status == 0 && $(stat -c %u "$board/logon.ans.everyday" 2>/dev/null) == 65534 && $(stat -c %u "$log") == 65534 ]] ||
  fail "$what: the save (status $status) did not keep a copy of the board user's: $(cat "$out")"
as_root '1992-12-22 00:05:00' "$kit/yulegram-preview" 1992-12-22 .
[[ $status == 0 ]] || fail "$what: the preview failed: $(cat "$out")"

# A private logon screen of the board user's has a kept copy as private, from
# the save and from the season's first daily run: root's rights give the copy
# no group that the board's user could not give it, and its bits go with the
# group it has.
for run in "yulegram-season save" "yulegram-log --every-year"; do
  for case in 600:65534:600:65534 640:65534:640:65534 640:3000:600:65534 664:3000:604:65534; do
    IFS=: read -r mode group kept_mode kept_group <<<"$case"
    what="root's $run on a logon screen of mode $mode and group $group"
    fresh_board
    chgrp "$group" "$board/logon.ans"
    chmod "$mode" "$board/logon.ans"
    read -ra words <<<"$run"
    umask 022
    as_root '2026-12-01 00:05:00' "$kit/${words[0]}" "${words[@]:1}"
    [[ $status == 0 ]] || fail "$what: status $status: $(cat "$out")"
    cmp -s "$board/logon.ans.everyday" "$examples/board/logon.ans" || fail "$what: no kept copy of the everyday screen"
    [[ $(stat -c %a:%u:%g "$board/logon.ans.everyday" 2>&1) == "$kept_mode:65534:$kept_group" ]] ||
      fail "$what: the kept copy is $(stat -c %a:%u:%g "$board/logon.ans.everyday" 2>&1), not $kept_mode:65534:$kept_group"
  done
done

what="root's crontab on a board without a log"
fresh_board
cron_line 1 '2026-12-22 00:05:00'
[[ $(stat -c %u "$log" 2>/dev/null) == 65534 ]] || fail "$what: the log is not the board user's: $(ls -l "$log" 2>&1)"
cmp -s "$board/logon.ans" "$board/ansi/greet3.ans" || fail "$what: no greet3.ans on 22 December"

finish "the kit's commands as root"
