#!/bin/sh
# The install run's job done by a shell script with date and cp: the yardstick
# that bench/install_run.sh measures the program against.
install_screen() {
  cp "$1" "$2"
}
# The folder of this script without a dirname process, which would be timed.
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
# shellcheck source=install_steps.sh
. "$here/install_steps.sh"
