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
# Exits 77 (skipped) when a tool it needs is missing, or 1 when
# YULEGRAM_REQUIRE_TOOLS=1.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
kind=${3:-release}

tools=(cmake cpack dpkg-deb dpkg-shlibdeps groff mandoc faketime cmp gzip)
[[ $kind == release ]] && tools+=(lintian readelf nm)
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
  cron/yulegram.crontab systemd/yulegram.service systemd/yulegram.timer
  systemd/yulegram@.service systemd/yulegram@.timer
  systemd/yulegram-season.service systemd/yulegram-season.timer
  systemd/yulegram-season@.service systemd/yulegram-season@.timer
  yulegram-log yulegram-preview yulegram-season
)
scripts=(yulegram-log yulegram-preview yulegram-season)
docs=(copyright README.md README.examples.md)
[[ -x $prefix/bin/yulegram ]] || fail "bin/yulegram is missing or not executable"
for file in "${examples[@]}"; do
  cmp -s "$source/examples/$file" "$prefix/share/yulegram/examples/$file" ||
    fail "share/yulegram/examples/$file is missing or differs from examples/$file"
done
for script in "${scripts[@]}"; do
  [[ -x $prefix/share/yulegram/examples/$script ]] || fail "share/yulegram/examples/$script is not executable"
done
doc=$prefix/share/doc/yulegram
cmp -s "$source/packaging/copyright" "$doc/copyright" || fail "share/doc/yulegram/copyright differs"
cmp -s "$source/README.md" "$doc/README.md" || fail "share/doc/yulegram/README.md differs"
cmp -s "$source/examples/README.md" "$doc/README.examples.md" ||
  fail "share/doc/yulegram/README.examples.md is not examples/README.md"
[[ ! -e $prefix/share/yulegram/examples/README.md ]] || fail "the examples' README is outside share/doc"

# The manual page and the changelog are compressed with gzip -9n: the bytes are
# the page's, the header holds no name and no time, and says best compression.
for pair in "man/yulegram.1 share/man/man1/yulegram.1.gz" "packaging/changelog share/doc/yulegram/changelog.gz"; do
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

# The manual page carries the release date: that of the changelog's last entry.
released=$(date -u -d "$(sed -n '0,/^ -- .*>  /s/^ -- .*>  //p' "$source/packaging/changelog")" +%F)
page_date=$(sed -n 's/^\.TH YULEGRAM 1 \([0-9-]*\) .*/\1/p' "$source/man/yulegram.1")
[[ $page_date == "$released" ]] || fail "the manual page's date $page_date is not the release date $released"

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
# outside the schedule leaves it alone.
run_board() {
  local date=$1 copy=$2
  rm -rf "$copy"
  cp -r "$board" "$copy"
  (cd "$copy" && env -u COMSPEC "$source/tests/support/at_time" "$date" \
    "$prefix/bin/yulegram" ansi </dev/null >"$copy.out" 2>&1) ||
    fail "yulegram ansi on $date exited with status $?"
  LC_ALL=C grep -q "Copy Complete" "$copy.out" || fail "yulegram ansi on $date did not end with Copy Complete"
}
run_board '1992-12-22 12:00:00' "$scratch/board-dec22"
cmp -s "$scratch/board-dec22/ansi/greet3.ans" "$scratch/board-dec22/logon.ans" ||
  fail "on 22 December 1992 the example board's logon.ans is not greet3.ans"
run_board '1992-12-26 12:00:00' "$scratch/board-dec26"
cmp -s "$board/logon.ans" "$scratch/board-dec26/logon.ans" ||
  fail "on 26 December 1992 the example board's logon.ans was changed"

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
    awk '{print $NF}' "$scratch/listing" >"$scratch/contents"
    for path in ./usr/bin/yulegram ./usr/share/man/man1/yulegram.1.gz \
      "${docs[@]/#/./usr/share/doc/yulegram/}" ./usr/share/doc/yulegram/changelog.gz \
      "${examples[@]/#/./usr/share/yulegram/examples/}"; do
      grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
    done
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
      program=$scratch/root/usr/bin/yulegram
      ! readelf -S -W "$program" | grep -q ' \.comment ' || fail "the program has a .comment section"
      readelf -d -W "$program" | grep -q 'FLAGS.*BIND_NOW' || fail "the program is not linked with -z now"
      readelf -l -W "$program" | grep -q GNU_RELRO || fail "the program is not linked with -z relro"
      readelf -h -W "$program" | grep -q 'Type:.*DYN' || fail "the program is not position independent"
      # Whole, before grep -q stops reading: nm would fail on the broken pipe.
      symbols=$(nm -D "$program")
      grep -q ' U __stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
      grep -qE ' U __[a-z]+_chk@' <<<"$symbols" || fail "the program calls no fortified function"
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
