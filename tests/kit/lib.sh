# Shared by the kit's shell tests: those of tests/support/checks.sh, a scratch
# copy of the example board and runs with the clock set by libfaketime.
#
#   source lib.sh BUILD_DIR SOURCE_DIR    sets $build, $source, $kit, $examples, $scratch
#
# shellcheck shell=bash disable=SC2034 # the variables are for the tests

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
examples=$source/examples
# The kit's commands, as built.
kit=$build
export YULEGRAM=$build/yulegram
# A sanitizer build refuses to start behind a preloaded library otherwise.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
# The commands under test run the built-in copy.
unset COMSPEC

# A fresh copy of the example board at $1.
new_board() {
  rm -rf "$1"
  cp -r "$examples/board" "$1"
}

# Runs a command with its clock set to $1 ('1992-12-22 12:00:00'). The first
# process that loads libfaketime owns its shared clock and removes it when it
# exits, and so does every fork of it that exits, such as a shell's subshell:
# `timeout`, which only forks, execs and waits, is made that first process, so
# the clock outlives the command and its subshells.
at() {
  local when=$1
  shift
  "$source/tests/support/at_time" "$when" timeout --foreground 120 "$@"
}

# Fails unless file $1 holds the same bytes as file $2; $3 says what was expected.
same() {
  cmp -s -- "$1" "$2" || fail "$3"
}

# Fails unless file $1 is fit for a terminal of any 8-bit character set: no
# byte over 0x7F (where 0x90, 0x9B and 0x9D are DCS, CSI and OSC) and no ESC
# but that of a colour or a cursor move that the preview keeps; $2 says what
# was run.
fit_for_any_terminal() {
  ! LC_ALL=C grep -qP '[\x80-\xff]' "$1" ||
    fail "$2: ${1##*/} holds a byte over 0x7F: $(LC_ALL=C grep -oP '.?[\x80-\xff]+.?' "$1" | head -n 3 | od -An -c)"
  ! LC_ALL=C grep -qP '\e(?!\[[0-9;]*[mABCDEFGHfsu])' "$1" ||
    fail "$2: ${1##*/} holds an ESC that starts no kept sequence"
}
