#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds its Debian package, and
# checks what an operator gets: the program, a compressed manual page that the
# man page linters pass, the documentation under share/doc/yulegram, the example
# board in working order, and a package with its files owned by root and a
# computed Depends. For the release build, also the hardening of the program and
# a package that lintian passes without an error or a warning.
#
#   install_test.sh BUILD_DIR SOURCE_DIR release|sanitized
#
# A cross build sets YULEGRAM_EMULATOR (qemu-user) to run its program, and NM
# and READELF to the target's binutils.
#
# Exits 77 (skipped) when a tool it needs is missing, or 1 when
# YULEGRAM_REQUIRE_TOOLS=1.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
kind=${3:-release}

nm=${NM:-nm}
readelf=${READELF:-readelf}
emulator=${YULEGRAM_EMULATOR:-}
tools=(cmake cpack dpkg-deb dpkg-shlibdeps groff mandoc faketime cmp gzip logrotate setpriv
       ${emulator:+"$emulator"})
[[ $kind == release ]] && tools+=(lintian dpkg "$readelf" "$nm")
# shellcheck source=../support/checks.sh
source "$source/tests/support/checks.sh"
need "${tools[@]}"

# --- cmake --install -------------------------------------------------------------
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; exit 1; }

examples=(
  board/YULCFG.DAT board/logon.ans
  board/ansi/greet1.ans board/ansi/greet2.ans board/ansi/greet3.ans board/ansi/greet4.ans
  board/ansi/greet5.ans board/ansi/greet6.ans board/ansi/greet7.ans
  logrotate/yulegram
)
units=(yulegram.service yulegram.timer yulegram@.service yulegram@.timer
       yulegram-season.service yulegram-season.timer yulegram-season@.service yulegram-season@.timer)
kit=(yulegram-log yulegram-preview yulegram-season)
pages=(yulegram.1 yulegram-log.1 yulegram-preview.1 yulegram-season.1)
docs=(copyright README.md README.examples.md)
[[ -x $prefix/bin/yulegram ]] || fail "bin/yulegram is missing or not executable"
for file in "${examples[@]}"; do
  cmp -s "$source/examples/$file" "$prefix/share/yulegram/examples/$file" ||
    fail "share/yulegram/examples/$file is missing or differs from examples/$file"
done
# The kit's commands are programs in bin/, beside the program.
for command in "${kit[@]}"; do
  [[ -x $prefix/bin/$command && ! -L $prefix/bin/$command ]] || fail "bin/$command is missing or no program"
  status=0
  ${emulator:+"$emulator"} "$prefix/bin/$command" --no-such-option >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || fail "bin/$command does not run (a wrong call ended with $status, not 2)"
done
[[ -z $(find "$prefix/share/yulegram/examples" -maxdepth 1 -name 'yulegram-*') ]] ||
  fail "the examples still hold the kit's old scripts"

# The units and the crontab name the commands under the prefix, and nothing
# else of the installation; they are the examples' but for that. Where a board's
# folder is named, it is /srv/bbs.
named_paths() {  # the absolute paths that the units and crontab under $1 name, but the board's
  cat "$1"/lib/systemd/system/yulegram*.{service,timer} "$1/share/yulegram/examples/cron/yulegram.crontab" |
    grep -v '^#' | grep -oE '(^|[ =])/[^ "]+' | sed 's/^[ =]//' | grep -vE '^/srv/bbs(/|$)' | sort -u
}
check_named_paths() {  # PREFIX ROOT: the paths of the installation in ROOT under PREFIX
  local path count=0 under=$1 root=$2
  for unit in "${units[@]}"; do
    [[ -f $root$under/lib/systemd/system/$unit ]] || fail "$unit is not in $under/lib/systemd/system"
  done
  while read -r path; do
    count=$((count + 1))
    [[ $path == "$under"/bin/* && -x $root$path ]] ||
      fail "the units or the crontab of $under name $path, which is no installed command under $under"
  done < <(named_paths "$root$under")
  [[ $count -ge 2 ]] || fail "the units and the crontab of $under name no installed command"
  for unit in "${units[@]}"; do
    sed "s|$under/bin/|/usr/bin/|g" "$root$under/lib/systemd/system/$unit" | cmp -s - "$source/examples/systemd/$unit" ||
      fail "$unit under $under is not examples/systemd/$unit with its prefix"
  done
}
check_named_paths "$prefix" ""
mkdir "$scratch/dest"
DESTDIR=$scratch/dest cmake --install "$build" --prefix /opt/yg >"$scratch/install-destdir.log" 2>&1 ||
  { cat "$scratch/install-destdir.log"; fail "cmake --install with DESTDIR failed"; }
check_named_paths /opt/yg "$scratch/dest"
[[ $(find "$scratch/dest" -mindepth 1 -maxdepth 1) == "$scratch/dest/opt" ]] ||
  fail "with DESTDIR and --prefix /opt/yg, files outside /opt: $(find "$scratch/dest" -mindepth 1 -maxdepth 1)"

# The crontab works as shipped, for the board's user (nobody) on a fresh system:
# each line, with the board's folder changed, as cron runs it: sh, cron's PATH
# and HOME, the crontab's variables. A cross build's program runs only through
# the emulator, never from a crontab, so this is for the native builds.
if [[ -z $emulator ]]; then
  cron_board=$scratch/cron-board
  chmod 755 "$scratch"
  cp -r "$prefix/share/yulegram/examples/board" "$cron_board"
  chown -R 65534:65534 "$cron_board"
  crontab_file=$prefix/share/yulegram/examples/cron/yulegram.crontab
  mapfile -t cron_env < <(grep -E '^[A-Z_]+=' "$crontab_file")
  run_cron_line() {  # LINE WHEN: runs the command of crontab line LINE (1 the daily run) at WHEN
    local command
    command=$(grep -E '^[0-9]' "$crontab_file" | sed -n "$1p" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; print }' |
      sed "s|/srv/bbs|$cron_board|g")
    (cd / && setpriv --reuid=65534 --regid=65534 --clear-groups \
      env -i PATH=/usr/bin:/bin HOME=/nonexistent LOGNAME=nobody SHELL=/bin/sh "${cron_env[@]}" \
      "$source/tests/support/at_time" "$2" timeout 120 /bin/sh -c "$command")
  }
  [[ $(grep -cE '^[0-9]' "$crontab_file") == 1 ]] || fail "the crontab has more than its one daily line"
  run_cron_line 1 '2026-12-22 00:05:00' >"$scratch/cron.out" 2>&1 ||
    fail "the daily crontab line failed: $(cat "$scratch/cron.out")"
  [[ ! -s $scratch/cron.out ]] || fail "the daily crontab line printed (cron would mail it): $(cat "$scratch/cron.out")"
  [[ $(stat -c %u "$cron_board/yulegram.log") == 65534 ]] || fail "the log is not the board user's"
  cmp -s "$cron_board/ansi/greet3.ans" "$cron_board/logon.ans" ||
    fail "the daily crontab line on 22 December 2026 did not put greet3.ans in place"
  grep -q " (run as 1992-12-22 00:05:0.): screen copied: greet3.ans (the everyday screen kept first in $cron_board/logon.ans.everyday)$" \
    "$cron_board/yulegram.log" ||
    fail "the daily crontab line's log says no greet3.ans:"$'\n'"$(cat "$cron_board/yulegram.log" 2>&1)"
  rm "$cron_board/ansi/greet5.ans"
  run_cron_line 1 '2026-12-23 00:05:00' >"$scratch/cron.out" 2>&1 || true
  { grep -q "yulegram ansi in $cron_board (run as 1992-12-23 00:05:0.): FAILED: 1 problem(s) in the configuration" \
    "$scratch/cron.out" && grep -qx "PROBLEM: ansi/greet5.ans is missing" "$scratch/cron.out"; } ||
    fail "a failed day's mail does not say why: $(cat "$scratch/cron.out")"
  # The same line puts the everyday screen back after the season.
  run_cron_line 1 '2026-12-27 00:05:00' >"$scratch/cron.out" 2>&1
  cmp -s "$prefix/share/yulegram/examples/board/logon.ans" "$cron_board/logon.ans" ||
    fail "the daily crontab line on 27 December did not put the everyday screen back: $(tail -n 3 "$cron_board/yulegram.log")"

  # The logrotate file rotates that log, as the board's user.
  sed "s|/srv/bbs|$cron_board|; s|su bbs bbs|su nobody $(id -gn 65534)|" \
    "$prefix/share/yulegram/examples/logrotate/yulegram" >"$scratch/logrotate.conf"
  logrotate --force --state "$scratch/logrotate.state" "$scratch/logrotate.conf" >"$scratch/logrotate.out" 2>&1 ||
    fail "logrotate failed: $(cat "$scratch/logrotate.out")"
  [[ -f $cron_board/yulegram.log.1 && ! -e $cron_board/yulegram.log ]] ||
    fail "logrotate did not rotate the log: $(ls "$cron_board")"
fi
doc=$prefix/share/doc/yulegram
cmp -s "$source/packaging/copyright" "$doc/copyright" || fail "share/doc/yulegram/copyright differs"
cmp -s "$source/README.md" "$doc/README.md" || fail "share/doc/yulegram/README.md differs"
cmp -s "$source/examples/README.md" "$doc/README.examples.md" ||
  fail "share/doc/yulegram/README.examples.md is not examples/README.md"
[[ ! -e $prefix/share/yulegram/examples/README.md ]] || fail "the examples' README is outside share/doc"

# The manual pages and the changelog are compressed with gzip -9n: the bytes are
# the page's, the header holds no name and no time, and says best compression.
for pair in "${pages[@]/%/.gz}" "packaging/changelog share/doc/yulegram/changelog.gz"; do
  [[ $pair == *.1.gz ]] && pair="man/${pair%.gz} share/man/man1/$pair"
  read -r plain packed <<<"$pair"
  if ! gzip -dc "$prefix/$packed" 2>/dev/null | cmp -s - "$source/$plain"; then
    fail "$packed is missing or is not $plain compressed"
  elif [[ $(od -An -tx1 -N10 "$prefix/$packed" | tr -d ' ') != 1f8b0800000000000203 ]]; then
    fail "$packed was not made by gzip -9n (header $(od -An -tx1 -N10 "$prefix/$packed"))"
  fi
done

# The copyright file is in the machine-readable format, with the MIT (Expat) licence.
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright does not start with the machine-readable Format line"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat licence"
licence=$(awk '/^License: Expat$/ { body = ""; next } { body = body $0 "\n" } END { printf "%s", body }' \
  "$doc/copyright" | sed 's/^ //; s/^\.$//')
[[ $(sed -n '5,$p' "$source/LICENSE") == "$licence" ]] ||
  fail "the licence text in copyright is not the one in LICENSE"

# The manual pages carry the release date: that of the changelog's last entry;
# and the linters pass them.
released=$(date -u -d "$(sed -n '0,/^ -- .*>  /s/^ -- .*>  //p' "$source/packaging/changelog")" +%F)
for page in "${pages[@]}"; do
  page_date=$(sed -n 's/^\.TH [A-Z-]* 1 \([0-9-]*\) .*/\1/p' "$source/man/$page")
  [[ $page_date == "$released" ]] || fail "$page: the date $page_date is not the release date $released"
  out=$(groff -man -ww -z "$source/man/$page" 2>&1; mandoc -Tlint "$source/man/$page" 2>&1)
  [[ -z $out ]] || fail "$page: $out"
done

# --- the greeting screens are what the board expects -----------------------------
board="$prefix/share/yulegram/examples/board"
printf 'ansi/\r\nlogon.ans\r\n' | cmp -s - "$board/YULCFG.DAT" ||
  fail "YULCFG.DAT is not the two lines ansi/ and logon.ans, each ended by CR LF"
for n in 1 2 3 4 5 6 7; do
  screen="$board/ansi/greet$n.ans"
  [[ -f $screen ]] || continue
  # every line ends in CR LF and shows at most 80 columns once the escapes are gone
  LC_ALL=C awk -v name="greet$n.ans" '
    { if (substr($0, length($0)) != "\r") { print name ": line " NR " does not end in CR LF"; bad = 1 }
      line = $0; sub(/\r$/, "", line); gsub(/\033\[[0-9;]*m/, "", line)
      if (line ~ /\033/) { print name ": line " NR " holds an escape other than a colour"; bad = 1 }
      if (length(line) > 80) { print name ": line " NR " is " length(line) " columns"; bad = 1 } }
    END { exit bad }' "$screen" || fail "greet$n.ans is not a clean 80-column ANSI screen"
  LC_ALL=C grep -q "Day screen $n" "$screen" || fail "greet$n.ans does not show 'Day screen $n'"
  [[ $(tail -c 6 "$screen" | od -An -c | tr -d ' ') == '033[0m\r\n' ]] ||
    fail "greet$n.ans does not end with the colour reset and CR LF"
done
[[ $(md5sum "$board"/ansi/greet?.ans | cut -d' ' -f1 | sort -u | wc -l) -eq 7 ]] ||
  fail "the seven greeting screens are not seven different files"

# --- the example board works as its README says ---------------------------------
# On 22 December 1992 the third screen replaces the logon screen; a day
# outside the schedule leaves it alone. The emulated program of a cross build
# gets the fake clock of its own architecture (libfaketime:<arch>).
run_board() {
  local date=$1 copy=$2
  rm -rf "$copy"
  cp -r "$board" "$copy"
  (cd "$copy" && env -u COMSPEC "$source/tests/support/at_time" --for "$prefix/bin/yulegram" "$date" \
    ${emulator:+"$emulator"} "$prefix/bin/yulegram" ansi </dev/null >"$copy.out" 2>&1) ||
    fail "yulegram ansi on $date exited with status $?"
  LC_ALL=C grep -q "Copy Complete" "$copy.out" || fail "yulegram ansi on $date did not end with Copy Complete"
}
run_board '1992-12-22 12:00:00' "$scratch/board-dec22"
cmp -s "$scratch/board-dec22/ansi/greet3.ans" "$scratch/board-dec22/logon.ans" ||
  fail "on 22 December 1992 the example board's logon.ans is not greet3.ans"
run_board '1992-12-26 12:00:00' "$scratch/board-dec26"
cmp -s "$board/logon.ans" "$scratch/board-dec26/logon.ans" ||
  fail "on a day outside the schedule the example board's logon.ans was changed"

# --- the Debian package ---------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/packages" \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack -G DEB failed"
else
  debs=("$scratch"/packages/yulegram_*.deb)
  deb=${debs[0]}
  if [[ ! -f $deb ]]; then
    fail "cpack made no yulegram_*.deb"
  else
    dpkg-deb -c "$deb" >"$scratch/listing"
    awk '{ print $(NF - 1) == "->" ? $(NF - 2) : $NF }' "$scratch/listing" >"$scratch/contents"
    # The units where systemd on Debian finds a package's units.
    unit_dir=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /lib/systemd/system)
    for path in ./usr/bin/yulegram "${pages[@]/#/./usr/share/man/man1/}" \
      "${docs[@]/#/./usr/share/doc/yulegram/}" ./usr/share/doc/yulegram/changelog.gz \
      "${examples[@]/#/./usr/share/yulegram/examples/}" ./usr/share/yulegram/examples/cron/yulegram.crontab \
      "${units[@]/#/.$unit_dir/}" "${kit[@]/#/./usr/bin/}"; do
      [[ $path == *.1 ]] && path+=.gz
      grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
    done
    [[ $(dpkg-deb -f "$deb" Recommends) != *faketime* && $(dpkg-deb -f "$deb" Depends) != *faketime* ]] ||
      fail "the package still asks for faketime"
    owners=$(awk '$2 != "root/root"' "$scratch/listing")
    [[ -z $owners ]] || fail "files in the package not owned by root: $owners"
    version=$(sed -n 's/^project(yulegram VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
    [[ $(dpkg-deb -f "$deb" Package) == yulegram ]] || fail "the package is not named yulegram"
    [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
      fail "package version $(dpkg-deb -f "$deb" Version) is not the project's $version"
    [[ $(dpkg-deb -f "$deb" Section) == utils ]] || fail "the package's section is not utils"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends =~ (^|[ ,])libc6( |,|$) ]] ||
      fail "Depends '$depends' was not computed from the program (no libc6)"
    long=$(dpkg-deb -f "$deb" Description | awk 'length($0) >= 80')
    [[ -z $long ]] || fail "description lines of 80 columns or more: $long"

    if [[ $kind == release ]]; then
      # --- the hardening of the packaged program, and lintian -------------------------
      mkdir "$scratch/root"
      dpkg-deb -x "$deb" "$scratch/root"
      for program in "$scratch"/root/usr/bin/yulegram*; do
        name=${program##*/}
        ! "$readelf" -S -W "$program" | grep -q ' \.comment ' || fail "$name has a .comment section"
        "$readelf" -d -W "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "$name is not linked with -z now"
        "$readelf" -l -W "$program" | grep -q GNU_RELRO || fail "$name is not linked with -z relro"
        "$readelf" -h -W "$program" | grep -q 'Type:.*DYN' || fail "$name is not position independent"
        # Whole, before grep -q stops reading: nm would fail on the broken pipe.
        symbols=$("$nm" -D "$program")
        grep -q ' U __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
        grep -qE ' U __[a-z]+_chk@' <<<"$symbols" || fail "$name calls no fortified function"
      done
      program=$scratch/root/usr/bin/yulegram
      # Depends names the packages, of the package's own architecture, that hold
      # the libraries the program needs, and no other.
      arch=$(dpkg-deb -f "$deb" Architecture)
      needed=$("$readelf" -d -W "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
      holders=$(for lib in $needed; do dpkg -S "*/$lib" 2>/dev/null; done |
        sed -n "s/^\([^:, ]*\):$arch: .*/\1/p" | sort -u)
      named=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u)
      [[ -n $holders && $holders == "$named" ]] ||
        fail "Depends names '${named//$'\n'/ }', but the program's libraries (${needed//$'\n'/ }) are in '${holders//$'\n'/ }'"
      # lintian reports on standard output; its complaint about running as root goes
      # elsewhere. Not an error, a warning, nor a piece of information either, but
      # for the one that lintian cannot see through: the program is built with
      # fortify, yet its only fortified call is to memcpy, which lintian leaves out.
      lintian -I --fail-on error,warning "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" ||
        fail "lintian failed: $(cat "$scratch/lintian" "$scratch/lintian.err")"
      if grep -vxF 'I: yulegram: hardening-no-fortify-functions [usr/bin/yulegram]' "$scratch/lintian" |
        grep -qE '^[EWI]: '; then
        fail "lintian: $(cat "$scratch/lintian")"
      fi
    fi
  fi
fi

finish "install, manual page, example board and package"
