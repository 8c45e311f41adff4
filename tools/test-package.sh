#!/usr/bin/env bash
# Tests the packages tools/package.sh made, as a Windows user gets them: the
# installer goes silently into a fresh Wine prefix over an older Tarnwick,
# the installed programs run, the same version goes in again, and a silent
# uninstall leaves nothing behind. The portable zip must hold its four files.
set -euo pipefail
cd "$(dirname "$0")/.."

build_root=${TARNWICK_BUILD_ROOT:-build}
package=$(realpath "$build_root/package")
version=$(<"$build_root/windows/version.txt")
msi=$package/tarnwick-$version-x64.msi
zip=$package/tarnwick-$version-x64-portable.zip
sums=$package/tarnwick-$version-sha256.txt

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
echo "test-package: $version"

# The packages and their sums.
(cd "$package" && sha256sum --quiet --check "$sums") || fail "SHA-256 sums do not match $sums"
unzipped=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[[ "$unzipped" == "LICENSE README.txt tarnwick-cli.exe tarnwick.exe " ]] ||
  fail "the portable zip holds: $unzipped"

# A fresh prefix of its own, no display, no Mono or Gecko prompts, no desktop
# menu entries; a fixed address-space layout, as cmake/wine-run.sh.in explains.
export WINEPREFIX=$package/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
fixed_layout=()
if setarch -R true 2>/dev/null; then fixed_layout=(setarch -R); fi
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"

# Runs a Windows program and waits until Wine has settled: msiexec may return
# before the wineserver has finished its work.
run() {
  local status=0
  timeout 300 "${fixed_layout[@]}" wine "$@" || status=$?
  wineserver -w
  return "$status"
}

log=$package/msiexec.log
# msiexec with its verbose log, shown when it fails.
msiexec() {
  rm -f "$log"
  run msiexec "$@" /qn /l*v "$(winepath -w "$log")" || {
    local status=$?
    [[ -f "$log" ]] && iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null | tail -40 >&2
    fail "msiexec $* ended with status $status"
  }
}

# "<DisplayName>|<DisplayVersion>" of every Tarnwick in Apps and Features.
uninstall_entries() {
  run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { if (name == "Tarnwick") print name "|" version; name = ""; version = "" }
    $1 == "DisplayName" { name = $3 }
    $1 == "DisplayVersion" { version = $3 }
    END { if (name == "Tarnwick") print name "|" version }'
}

expect_entries() {
  local entries
  entries=$(uninstall_entries | tr '\n' ' ')
  [[ "$entries" == "$1" ]] || fail "$2: Apps and Features lists '$entries', expected '$1'"
}

run wineboot -i >/dev/null 2>&1
drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Tarnwick
# Shortcuts anywhere in a Start menu: Wine's msi puts those of a per-machine
# install into the user's Start menu, Windows into the all-users one.
shortcuts() { find "$drive_c" -path '*/Start Menu/Programs/*' -iname 'Tarnwick*.lnk'; }

# An older Tarnwick, made from the same files, is replaced in place.
older=$package/tarnwick-0.9.0.1-x64.msi
(cd "$package/stage" && wixl --arch x64 --define Version=0.9.0.1 --output "$older" tarnwick.wxs)
msiexec /i "$(winepath -w "$older")"
rm -f "$older"
expect_entries "Tarnwick|0.9.0.1 " "the older version"

msiexec /i "$(winepath -w "$msi")"
expect_entries "Tarnwick|$version " "after the upgrade"
for file in tarnwick.exe tarnwick-cli.exe LICENSE.txt; do
  cmp -s "$installed/$file" "$package/stage/$file" || fail "$file is not installed as packed"
done
mapfile -t links < <(shortcuts)
((${#links[@]} == 1)) || fail "Start menu shortcuts: ${links[*]:-none}"
strings -el "${links[0]}" | grep -qx 'C:\\Program Files\\Tarnwick\\tarnwick.exe' ||
  strings "${links[0]}" | grep -qx 'C:\\Program Files\\Tarnwick\\tarnwick.exe' ||
  fail "the shortcut does not start the installed tarnwick.exe"

# Both programs start from where they are installed: -h lists the switches
# on standard error and ends with status 0, before any window could open.
check_usage() {
  local program=$1 expected=$2 output status=0
  output=$(run "C:\\Program Files\\Tarnwick\\$program" -h 2>&1 >/dev/null) || status=$?
  ((status == 0)) || fail "$program -h ended with status $status: $output"
  [[ "$output" == "Usage of C:\\Program Files\\Tarnwick\\$program:"$'\n'"$expected" ]] ||
    fail "$program -h printed: $output"
}
check_usage tarnwick-cli.exe "  -elev
    	Elevate privileges (Windows only)
  -remove
    	Remove files after scanning (requires -scan)
  -scan
    	Scan for files to clean (CLI mode)
  -simul
    	Use simulated path C:\\temp22 for scanning
  -testcreate
    	Create 100 dummy files in the scan path before scanning"
QT_QPA_PLATFORM=offscreen check_usage tarnwick.exe "  -elev
    	Elevate privileges (Windows only)
  -remove
    	Remove files after scanning (CLI mode, requires -scan)
  -scan
    	Scan for files to clean (CLI mode)"

# The same version again: still one entry.
msiexec /i "$(winepath -w "$msi")"
expect_entries "Tarnwick|$version " "after installing the same version again"

msiexec /x "$(winepath -w "$msi")"
expect_entries "" "after uninstalling"
[[ ! -e "$installed" ]] || fail "uninstalling left $(find "$installed")"
mapfile -t links < <(shortcuts)
((${#links[@]} == 0)) || fail "uninstalling left ${links[*]}"

wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX" "$log"
echo "test-package: passed"
