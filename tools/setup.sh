#!/usr/bin/env bash
# Installs what building and testing Tarnwick needs from Debian's packages.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

packages=(
  # native build and tests
  g++ cmake ninja-build git pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev locales
  # kills a save between its two renames in a test
  strace
  # other analyzers: their exports in the export and import tests, their times in the benchmarks
  ncdu gdu
  # the layout check of tools/format.sh
  clang-format
  # fuzzing (libFuzzer comes with clang's runtime)
  clang libclang-rt-14-dev
  # NTFS images for the file table reader's tests: mkntfs, and ntfs-3g to fill and mount them
  ntfs-3g
  # windowed program
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Windows cross build, run under Wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xz-utils
  # Windows packages: wixl makes the installer (an MSI, which Wine's msiexec installs silently),
  # msitools fills in and reads its tables; signing, and the winget manifest's check
  wixl msitools zip unzip osslsigncode openssl python3-yaml
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A decimal-comma locale, for the test that sizes print the same under any locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
