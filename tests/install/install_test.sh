#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds its Debian package, and
# checks what an operator gets: the program, a manual page that the man page
# linters pass, the example board in working order, and a package with its
# files and a computed Depends.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
#
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

missing=()
for tool in cmake cpack dpkg-deb dpkg-shlibdeps groff mandoc faketime cmp; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "SKIP: missing ${missing[*]}"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- cmake --install -------------------------------------------------------------
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; exit 1; }

examples=(
  board/YULCFG.DAT board/logon.ans
  board/ansi/greet1.ans board/ansi/greet2.ans board/ansi/greet3.ans board/ansi/greet4.ans
  board/ansi/greet5.ans board/ansi/greet6.ans board/ansi/greet7.ans
  cron/yulegram.crontab systemd/yulegram.service systemd/yulegram.timer
  README.md make_screens.py
)
[[ -x $prefix/bin/yulegram ]] || fail "bin/yulegram is missing or not executable"
cmp -s "$source/man/yulegram.1" "$prefix/share/man/man1/yulegram.1" ||
  fail "share/man/man1/yulegram.1 is missing or differs from man/yulegram.1"
for file in "${examples[@]}"; do
  cmp -s "$source/examples/$file" "$prefix/share/yulegram/examples/$file" ||
    fail "share/yulegram/examples/$file is missing or differs from examples/$file"
done

# --- the manual page passes both linters without a word --------------------------
page="$prefix/share/man/man1/yulegram.1"
for lint in "groff -man -ww -z" "groff -t -man -ww -z" "mandoc -T lint -W all"; do
  # shellcheck disable=SC2086 # the command is a list of words
  if ! out=$($lint "$page" 2>&1) || [[ -n $out ]]; then
    fail "$lint: ${out:-nonzero exit}"
  fi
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
# outside the schedule leaves it alone.
# libfaketime is preloaded by hand: the faketime wrapper fails now and then when a
# stale semaphore of its own (from an earlier run with the same pid) is left over.
faketime_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] || fail "libfaketime.so.1 not found"
run_board() {
  local date=$1 copy=$2
  rm -rf "$copy"
  cp -r "$board" "$copy"
  (cd "$copy" && env -u COMSPEC ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD="$faketime_lib" FAKETIME="@$date" "$prefix/bin/yulegram" ansi </dev/null >"$copy.out" 2>&1) ||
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
    dpkg-deb -c "$deb" | awk '{print $NF}' >"$scratch/contents"
    for path in ./usr/bin/yulegram ./usr/share/man/man1/yulegram.1 \
      "${examples[@]/#/./usr/share/yulegram/examples/}"; do
      grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"
    done
    version=$(sed -n 's/^project(yulegram VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
    [[ $(dpkg-deb -f "$deb" Package) == yulegram ]] || fail "the package is not named yulegram"
    [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
      fail "package version $(dpkg-deb -f "$deb" Version) is not the project's $version"
    [[ $(dpkg-deb -f "$deb" Section) == utils ]] || fail "the package's section is not utils"
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ $depends =~ (^|[ ,])libc6( |,|$) ]] ||
      fail "Depends '$depends' was not computed from the program (no libc6)"
  fi
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install, manual page, example board and package: all checks passed"
