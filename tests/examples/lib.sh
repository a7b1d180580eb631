# Shared by the examples' tests: the kit's tests' own (tests/kit/lib.sh).
#
#   source lib.sh BUILD_DIR SOURCE_DIR    sets $build, $source, $kit, $examples, $scratch
#
# shellcheck shell=bash

# shellcheck source=../kit/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../kit/lib.sh" "$1" "$2"
