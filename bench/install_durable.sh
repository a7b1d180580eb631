#!/bin/sh
# install_reference.sh with the copy made as durable as the program's: the
# greeting copied to a new name beside the logon screen, that file synced to the
# disk (coreutils' sync FILE), then renamed over the logon screen. The yardstick
# that bench/daily_floor.sh measures the program against, with the floor.
install_screen() {
  cp "$1" "$2.$$.new" && sync "$2.$$.new" && mv -f "$2.$$.new" "$2"
}
# The folder of this script without a dirname process, which would be timed.
case $0 in */*) here=${0%/*} ;; *) here=. ;; esac
# shellcheck source=install_steps.sh
. "$here/install_steps.sh"
