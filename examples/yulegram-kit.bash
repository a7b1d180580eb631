# Shared by yulegram-log and yulegram-preview, and by the tests and benchmarks
# of the source tree: the fake clock, the board's configuration check and the
# log's text. Sourced, not run:
#
#   source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/yulegram-kit.bash"
#
# shellcheck shell=bash

# The library kit_at preloads (see kit_find_faketime); what kit_check_board found.
kit_faketime='' kit_problems=0 kit_folder='' kit_logon=''

# --- the fake clock -------------------------------------------------------------
# libfaketime (package faketime) sets the clock of the programs it is preloaded
# into. A machine may hold it for several architectures (multiarch); only the
# one of the host's own loads into the host's programs.

# kit_find_faketime: sets kit_faketime to the libfaketime.so.1 of the host's own
# architecture, that of the shell running this. Fails when there is none.
kit_find_faketime() {
  kit_find_faketime_for "$BASH"
}
# kit_find_faketime_for PROGRAM: the same for PROGRAM's architecture (a program
# of another one, run by an emulator): the library whose ELF class and byte
# order (bytes 4 and 5) and machine (bytes 18 and 19) are PROGRAM's. (No
# subshell: a signal to a shell in a command substitution can leave it
# spinning, and the tests kill runs at random moments.)
kit_find_faketime_for() {
  local lib
  for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib64/faketime/libfaketime.so.1 \
    /usr/lib/faketime/libfaketime.so.1; do
    if [[ -f $lib ]] && cmp -s -i 4:4 -n 2 -- "$1" "$lib" && cmp -s -i 18:18 -n 2 -- "$1" "$lib"; then
      kit_faketime=$lib
      return 0
    fi
  done
  return 1
}

# kit_exec_at 'YYYY-MM-DD HH:MM:SS' COMMAND [ARG...]: replaces this shell (its
# pid kept) by COMMAND with its clock started at that time, with libfaketime
# $kit_faketime. The command gets a shared clock of its own, which its children
# share: libfaketime names it in /dev/shm after the pid of the process that
# loads it, and a name left there by a killed process of that pid would fail
# the command before it starts. The names of this pid can only be such
# leftovers, so they go first.
kit_exec_at() {
  local when=$1
  shift
  rm -f -- "/dev/shm/faketime_shm_$BASHPID" "/dev/shm/sem.faketime_sem_$BASHPID" 2>/dev/null
  unset FAKETIME_SHARED
  LD_PRELOAD=$kit_faketime${LD_PRELOAD:+:$LD_PRELOAD} FAKETIME="@$when" exec "$@"
}
# kit_at WHEN COMMAND [ARG...]: the same in a process of its own.
kit_at() {
  (kit_exec_at "$@")
}

# kit_run_at LOADS WHEN COMMAND [ARG...]: kit_at, with the dynamic loader's
# account of the libraries it started in the command's process kept in the
# file that LOADS names.
kit_run_at() {
  local loads=$1
  shift
  (
    echo "$loads.$BASHPID" >"$loads"
    LD_DEBUG=files LD_DEBUG_OUTPUT=$loads kit_exec_at "$@"
  )
}

# kit_clock_problem WHEN OUTPUT LOADS: prints why the fake clock did not take
# for a run at WHEN by kit_run_at LOADS, whose standard error is in file OUTPUT,
# or nothing when it took: the dynamic loader refused the library, or started it
# in no process of the run (as for a program linked statically), or a program
# under the same clock does not see WHEN's date.
kit_clock_problem() {
  local when=$1 output=$2 loads=$3 seen program=${YULEGRAM:-yulegram}
  if LC_ALL=C grep -qF "object '$kit_faketime' from LD_PRELOAD cannot be preloaded" "$output"; then
    echo "the fake clock did not take: the dynamic loader refused $kit_faketime for $program"
  elif ! LC_ALL=C grep -qsF "calling init: $kit_faketime" "$(cat -- "$loads" 2>/dev/null)"; then
    echo "the fake clock did not take: $kit_faketime was not started in $program"
  else
    seen=$(kit_at "$when" date +%F 2>&1 | head -n 3)
    [[ $seen == "${when%% *}" ]] ||
      echo "the fake clock did not take: under $kit_faketime the date is '${seen//$'\n'/ }', not ${when%% *}"
  fi
}

# --- the configuration ----------------------------------------------------------
# kit_check_board: checks the YULCFG.DAT of the current folder as the daily run
# reads it, printing a "PROBLEM: ..." line for each fault (names as the log
# shows them) and counting them in $kit_problems. Sets $kit_folder and
# $kit_logon to its two names ('' when there are none).
kit_check_board() {
  local n logon_folder target
  kit_problems=0 kit_folder='' kit_logon=''
  if [[ ! -r YULCFG.DAT || ! -f YULCFG.DAT ]]; then
    kit_problem "no readable YULCFG.DAT in $PWD: run yulegram setup there"
    return
  fi
  { IFS= read -r kit_folder; IFS= read -r kit_logon; } <YULCFG.DAT
  if [[ $kit_folder != *$'\r' || $kit_logon != *$'\r' ]]; then
    kit_problem "YULCFG.DAT does not hold two lines ended by CR LF"
  fi
  kit_folder=${kit_folder%$'\r'} kit_logon=${kit_logon%$'\r'}
  if [[ $kit_folder != */ ]]; then
    kit_problem "the folder '$kit_folder' does not end with '/': the copy would look for '${kit_folder}greet1.ans'"
  fi
  for n in 1 2 3 4 5 6 7; do
    if [[ ! -f ${kit_folder%/}/greet$n.ans ]]; then
      kit_problem "${kit_folder%/}/greet$n.ans is missing"
    elif [[ ! -r ${kit_folder%/}/greet$n.ans ]]; then
      kit_problem "${kit_folder%/}/greet$n.ans cannot be read by $(id -un 2>/dev/null || id -u)"
    fi
  done
  # The copy replaces the target of a logon screen that is a symbolic link,
  # through its folder, or writes the file in place where the folder refuses.
  target=$kit_logon
  [[ -L $target ]] && { target=$(readlink -f -- "$kit_logon") || target=$kit_logon; }
  logon_folder=$(dirname -- "$target")
  if [[ -z $kit_logon ]]; then
    kit_problem "YULCFG.DAT names no logon screen"
  elif [[ ! -d $logon_folder ]]; then
    kit_problem "the logon screen's folder $logon_folder does not exist"
  elif [[ ! -w $logon_folder && ! (-f $target && -w $target) ]]; then
    kit_problem "the logon screen $kit_logon cannot be written by $(id -un 2>/dev/null || id -u): neither its folder $logon_folder nor the file itself is writable"
  fi
  if [[ $((${#kit_folder} + ${#kit_logon})) -gt 108 ]]; then
    kit_problem "the two names are $((${#kit_folder} + ${#kit_logon})) bytes together, over the 108 that the copy command leaves"
  fi
}
kit_problem() {
  echo "PROBLEM: $*" | kit_glyphs
  kit_problems=$((kit_problems + 1))
}

# The greeting (greet1.ans .. greet7.ans of $kit_folder) that file $1 holds.
kit_greeting_in() {
  local n
  for n in 1 2 3 4 5 6 7; do
    if [[ -f $1 ]] && cmp -s -- "${kit_folder%/}/greet$n.ans" "$1"; then
      echo "greet$n.ans"
      return 0
    fi
  done
  return 1
}

# Whether day $1 (YYYY-MM-DD) is one of the schedule's: 29 November to 25
# December 1992.
kit_scheduled() {
  [[ $1 > 1992-11-28 && $1 < 1992-12-26 ]]
}

# --- the log's text ---------------------------------------------------------------
# A log read with cat must not act on the terminal: the control bytes of a text
# (0x00-0x1F and 0x7F) become the glyphs that a PC screen shows for them, but
# for the CR LF or LF that ends a line, which ends the log's line. Every line
# ends with an LF.
kit_glyphs() {
  # 0xFE and 0xFF never occur in UTF-8: they stand for NUL and a line end meanwhile.
  tr '\0' '\376' | LC_ALL=C sed -z '
    s/\r\n/\xff/g; s/\n/\xff/g
    s/\xfe/ /g; s/\x01/☺/g; s/\x02/☻/g; s/\x03/♥/g; s/\x04/♦/g; s/\x05/♣/g; s/\x06/♠/g
    s/\x07/•/g; s/\x08/◘/g; s/\x09/○/g; s/\x0b/♂/g; s/\x0c/♀/g; s/\r/♪/g
    s/\x0e/♫/g; s/\x0f/☼/g; s/\x10/►/g; s/\x11/◄/g; s/\x12/↕/g; s/\x13/‼/g; s/\x14/¶/g
    s/\x15/§/g; s/\x16/▬/g; s/\x17/↨/g; s/\x18/↑/g; s/\x19/↓/g; s/\x1a/→/g; s/\x1b/←/g
    s/\x1c/∟/g; s/\x1d/↔/g; s/\x1e/▲/g; s/\x1f/▼/g; s/\x7f/⌂/g
    s/[^\xff]$/&\xff/; s/\xff/\n/g'
}
# A run's output (code page 437, CR LF line ends) as the log's UTF-8 lines.
kit_run_text() {
  iconv -f CP437 -t UTF-8 | kit_glyphs
}
