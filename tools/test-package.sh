#!/usr/bin/env bash
# Makes the packages with tools/package.sh, signed with a throw-away
# certificate made here, and tests them as a Windows user and an
# administrator get them: the signatures, the versions in the installer, the
# winget manifest; then the installer goes silently into a fresh Wine prefix
# over an older Tarnwick, the installed programs run, the same version goes
# in again, a newer one replaces it, this older one is refused, and a silent
# uninstall leaves nothing behind. The portable zip must hold its four files.
set -euo pipefail
cd "$(dirname "$0")/.."

build_root=${TARNWICK_BUILD_ROOT:-build}
version=$(<"$build_root/windows/version.txt")
IFS=. read -r major minor _ build <<<"$version"
msi_version=$major.$minor.$build
work=$(realpath -m "$build_root/package-test")
package=$work/package
msi=$package/tarnwick-$version-x64.msi
zip=$package/tarnwick-$version-x64-portable.zip
sums=$package/tarnwick-$version-sha256.txt
download=https://downloads.example.org/tarnwick

fail() {
  echo "test-package: FAILED: $*" >&2
  exit 1
}
echo "test-package: $version"

rm -rf "$work"
mkdir -p "$work"
certificate=$work/certificate.pem
key=$work/key.pem
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarnwick test signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$key" -out "$certificate" 2>/dev/null
TARNWICK_PACKAGE_DIR=$package TARNWICK_SIGN_CERT=$certificate TARNWICK_SIGN_KEY=$key \
  TARNWICK_DOWNLOAD_URL=$download/ tools/package.sh >/dev/null

# The packages and their sums.
(cd "$package" && sha256sum --quiet --check "$sums") || fail "SHA-256 sums do not match $sums"
unzipped=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[[ "$unzipped" == "LICENSE README.txt tarnwick-analyze.exe tarnwick-cli.exe tarnwick.exe " ]] ||
  fail "the portable zip holds: $unzipped"

# Both programs and the installer carry a signature by the certificate.
unzip -q -d "$work/unzipped" "$zip" tarnwick.exe tarnwick-cli.exe tarnwick-analyze.exe
for file in "$work/unzipped/tarnwick.exe" "$work/unzipped/tarnwick-cli.exe" "$work/unzipped/tarnwick-analyze.exe" "$msi"; do
  osslsigncode verify -CAfile "$certificate" -in "$file" >"$work/verify.log" 2>&1 ||
    fail "$(basename "$file") has no valid signature: $(tail -5 "$work/verify.log")"
done

# The installer's own version has the build number in its third field; its
# files carry the programs' version.
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' -v name="$1" '$1 == name { print $2 }'; }
[[ "$(property ProductVersion)" == "$msi_version" ]] ||
  fail "the installer's version is $(property ProductVersion), expected $msi_version"
file_versions=$(msiinfo export "$msi" File | tr -d '\r' | awk -F '\t' 'NR > 3 { print $3 "=" $5 }' | sort | tr '\n' ' ')
[[ "$file_versions" == "LICENSE.txt= tarnwick-analyze.exe=$version tarnwick-cli.exe=$version tarnwick.exe=$version " ]] ||
  fail "the installer's File table holds $file_versions"

# The winget manifest: parsed, every file of the same package and version,
# the installer's address, checksum and product code.
python3 - "$package/winget" "$msi_version" "$download/tarnwick-$version-x64.msi" \
  "$(sha256sum "$msi" | cut -d ' ' -f 1)" "$(property ProductCode)" <<'PYTHON' || fail "the winget manifest"
import pathlib, sys, yaml
folder, version, url, sha256, product_code = sys.argv[1:]
files = {path.name: yaml.safe_load(path.read_text()) for path in pathlib.Path(folder).glob("*.yaml")}
expected = {"Tarnwick.Tarnwick.yaml": "version", "Tarnwick.Tarnwick.installer.yaml": "installer",
            "Tarnwick.Tarnwick.locale.en-US.yaml": "defaultLocale"}
def check(condition, what):
    if not condition:
        sys.exit(f"winget manifest: {what}")
check(sorted(files) == sorted(expected), f"files {sorted(files)}")
for name, kind in expected.items():
    manifest = files[name]
    check(manifest["ManifestType"] == kind, f"{name} is of type {manifest['ManifestType']}")
    check(manifest["PackageIdentifier"] == "Tarnwick.Tarnwick", f"{name} names {manifest['PackageIdentifier']}")
    check(str(manifest["PackageVersion"]) == version, f"{name} has version {manifest['PackageVersion']}")
    check(manifest["ManifestVersion"] == "1.6.0", f"{name} has manifest version {manifest['ManifestVersion']}")
check(files["Tarnwick.Tarnwick.yaml"]["DefaultLocale"] == "en-US", "default locale")
locale = files["Tarnwick.Tarnwick.locale.en-US.yaml"]
for field in ("PackageLocale", "Publisher", "PackageName", "License", "ShortDescription"):
    check(locale.get(field), f"the default locale lacks {field}")
installer = files["Tarnwick.Tarnwick.installer.yaml"]
check(installer["InstallerType"] == "wix" and installer["Scope"] == "machine", "installer type or scope")
[entry] = installer["Installers"]
check(entry["Architecture"] == "x64", f"architecture {entry['Architecture']}")
check(entry["InstallerUrl"] == url, f"address {entry['InstallerUrl']}")
check(entry["InstallerSha256"].lower() == sha256, f"SHA-256 {entry['InstallerSha256']}")
check(entry["ProductCode"] == product_code == installer["ProductCode"], f"product code {entry['ProductCode']}")
[apps] = entry["AppsAndFeaturesEntries"]
check(str(apps["DisplayVersion"]) == version and apps["ProductCode"] == product_code, "Apps and Features entry")
PYTHON

# A fresh prefix of its own, no display, no Mono or Gecko prompts, no desktop
# menu entries; a fixed address-space layout, as cmake/wine-run.sh.in explains.
export WINEPREFIX=$work/wineprefix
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

log=$work/msiexec.log
# msiexec, silent, with its verbose log in $log; returns its status.
msiexec_status() {
  rm -f "$log"
  run msiexec "$@" /qn /l*v "$(winepath -w "$log")"
}
# msiexec that must succeed; its log is shown when it fails.
msiexec() {
  msiexec_status "$@" || {
    local status=$?
    [[ -f "$log" ]] && tr -d '\0' <"$log" | tail -40 >&2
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

# Installers of other versions, made from the same files.
other_msi() {
  tools/make-msi.sh "$package/stage" "$1" "$work/tarnwick-$1-x64.msi" >&2
  echo "$work/tarnwick-$1-x64.msi"
}

# An older Tarnwick is replaced in place.
msiexec /i "$(winepath -w "$(other_msi 0.9.0.1)")"
expect_entries "Tarnwick|0.9.1 " "the older version"

msiexec /i "$(winepath -w "$msi")"
expect_entries "Tarnwick|$msi_version " "after the upgrade"
for file in tarnwick.exe tarnwick-cli.exe tarnwick-analyze.exe LICENSE.txt; do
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

# The analysis program prints its usage on standard output for --help.
analyze_usage=$(run "C:\\Program Files\\Tarnwick\\tarnwick-analyze.exe" --help) ||
  fail "tarnwick-analyze.exe --help ended with status $?"
[[ "$analyze_usage" == "usage: tarnwick-analyze "* ]] || fail "tarnwick-analyze.exe --help printed: $analyze_usage"

# The same version again, rebuilt (another product code): it replaces the
# installed one.
msiexec /i "$(winepath -w "$(other_msi "$version")")"
expect_entries "Tarnwick|$msi_version " "after installing the same version again"

# A newer one replaces it; this one is then refused, and the newer stays.
newer=$major.$minor.0.$((build + 1))
newer_msi=$(other_msi "$newer")
msiexec /i "$(winepath -w "$newer_msi")"
expect_entries "Tarnwick|$major.$minor.$((build + 1)) " "after the newer version"
# Windows shows the launch condition's message; Wine's msi only logs that it
# found the newer version, and its status reaches Linux as the low byte of
# ERROR_INSTALL_FAILURE (1603).
msiinfo export "$msi" LaunchCondition | tr -d '\r' | grep -qx $'NOT NEWERTARNWICK\tA newer version of Tarnwick is already installed. To install this older version, uninstall the newer one first.' ||
  fail "the installer has no launch condition against a newer version"
refused=0
msiexec_status /i "$(winepath -w "$msi")" || refused=$?
((refused == 1603 % 256)) || fail "installing over a newer version ended with status $refused, expected 1603"
tr -d '\0' <"$log" | grep -q "NEWERTARNWICK = {" || fail "installing over a newer version did not find it"
expect_entries "Tarnwick|$major.$minor.$((build + 1)) " "after the refused older version"
[[ -f "$installed/tarnwick.exe" && -f "$installed/tarnwick-cli.exe" ]] || fail "the refused version took the newer's files"

msiexec /x "$(winepath -w "$newer_msi")"
expect_entries "" "after uninstalling"
[[ ! -e "$installed" ]] || fail "uninstalling left $(find "$installed")"
mapfile -t links < <(shortcuts)
((${#links[@]} == 0)) || fail "uninstalling left ${links[*]}"

wineserver -k 2>/dev/null || true
rm -rf "$work"
echo "test-package: passed"
