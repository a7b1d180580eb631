# Shared by the shell tests: tool checks, a scratch folder, failure counting.
#
#   source tests/support/checks.sh    sets $scratch (removed at exit), $failures
#
# A missing tool skips the test (exit 77), or fails it when
# YULEGRAM_REQUIRE_TOOLS=1, as the presets that scripts/check.sh uses set it.
# shellcheck shell=bash disable=SC2034 # the variables are for the tests

need() {
  local tool missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ ${YULEGRAM_REQUIRE_TOOLS:-0} == 1 ]]; then
    echo "FAIL: missing ${missing[*]}"
    exit 1
  fi
  echo "SKIP: missing ${missing[*]}"
  exit 77
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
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
