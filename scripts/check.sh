#!/usr/bin/env bash
# Installs what the tests need (Debian, as root), then builds and runs the whole
# suite twice, the release build and the AddressSanitizer + UBSan build, and
# each fuzz target for a few seconds from its seeds (the fuzz preset, clang 16);
# then cross-builds for the Raspberry Pi (arm64, armhf), runs the unit tests
# under qemu-user and checks the packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
          libncurses-dev libseccomp-dev faketime groff mandoc dpkg-dev file clang-16 libclang-rt-16-dev
          lintian shellcheck systemd logrotate acl g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static)
# The targets' own libraries come through multiarch; their libfaketime also makes
# this machine one of several architectures, as the kit must expect.
for arch in arm64 armhf; do
  dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
  packages+=("libgtest-dev:$arch" "libgmock-dev:$arch" "libvterm-dev:$arch" "libncurses-dev:$arch"
             "libfaketime:$arch")
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# xterm.js (headless) is the painter's second terminal emulator in the tests;
# node and npm may come from Debian or from NodeSource, whose nodejs carries npm.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm
fi
npm ci --prefix tests/e2e/xterm_js --no-audit --no-fund --silent

jobs=$(nproc)
for preset in release asan fuzz arm64 armhf; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done
