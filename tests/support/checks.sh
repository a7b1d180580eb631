# Shared by the shell tests: tool checks, a scratch folder, failure counting.
#
#   source tests/support/checks.sh    sets $scratch (removed at exit), $failures, $at_time
#
# Source it before the test does anything, with the test's own arguments still
# in place: as root, the test starts again in a /dev/shm of its own (below).
#
# A missing tool skips the test (exit 77), or fails it when
# YULEGRAM_REQUIRE_TOOLS=1, as the presets that scripts/check.sh uses set it.
# shellcheck shell=bash disable=SC2034 # the variables are for the tests

# shellcheck source=fake_clock.bash
source "$(dirname "${BASH_SOURCE[0]}")/fake_clock.bash"
# As root, the test runs with a /dev/shm of its own.
own_shm_as_root "$0" "$@"

# The runs are made and read on a UTF-8 system whatever the caller's locale;
# a test that needs another sets it for the run.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE

# missing WHAT...: ends the test for want of WHAT: a skip, or a failure where
# the tools are required.
missing() {
  if [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]]; then
    echo "FAIL: missing $*"
    exit 1
  fi
  echo "SKIP: missing $*"
  exit 77
}

# need TOOL...: the commands the test runs.
need() {
  local tool lacking=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null || lacking+=("$tool")
  done
  [[ ${#lacking[@]} -eq 0 ]] || missing "${lacking[@]}"
}

# need_fake_clock: the libfaketime of this machine's architecture, which
# tests/support/at_time preloads.
need_fake_clock() {
  find_faketime || missing "libfaketime for $(uname -m) (package faketime)"
}
checks_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
at_time=$checks_source/tests/support/at_time

# at_exit COMMAND [ARG...]: run when the test ends, before $scratch goes; the
# last one given runs first.
exit_steps=()
at_exit() {
  exit_steps=("$(printf '%q ' "$@")" "${exit_steps[@]}")
}
# Only the test's own shell cleans up: a subshell killed before it could exec
# would run the trap too.
end_test() {
  [[ $BASHPID == "$$" ]] || return 0
  local step
  for step in "${exit_steps[@]}"; do eval "$step"; done
  rm -rf "$scratch"
}
scratch=$(mktemp -d)
trap end_test EXIT

# listing FOLDER: the names in FOLDER, dot files too, each followed by a blank,
# in the C locale's order (as `ls -A` gives them there).
listing() (
  shopt -s dotglob nullglob
  LC_ALL=C
  cd "$1" || exit
  for name in *; do printf '%s ' "$name"; done
)

# nap SECONDS: a sleep without a process, for loops that sleep often.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd"; }

# group_gone PGID: true once nothing of process group PGID runs, waiting up to
# 10 s (a killed run's children can outlive it for a moment).
group_gone() {
  local tries
  for ((tries = 0; tries < 10000; tries++)); do
    pgrep -g "$1" -r D,R,S,T,t >/dev/null || return 0
    nap 0.001
  done
  return 1
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Ends the test with a summary: 1 when any check failed.
finish() {
  if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}
