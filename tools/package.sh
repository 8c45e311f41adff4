#!/usr/bin/env bash
# Builds the Windows programs (release) and packs them for Windows users, in
# $TARNWICK_PACKAGE_DIR ($TARNWICK_BUILD_ROOT/package/, build/package/ by default):
#   tarnwick-<version>-x64.msi            the installer (made with wixl)
#   tarnwick-<version>-x64-portable.zip   the programs, LICENSE, README.txt
#   tarnwick-<version>-sha256.txt         the SHA-256 sums of both
#   winget/                               the winget manifest of the installer,
#                                         when TARNWICK_DOWNLOAD_URL is set
# The version is the one the build puts in the programs' version block.
#
# Signing: with TARNWICK_SIGN_CERT (the certificate and its chain, PEM or
# DER) and TARNWICK_SIGN_KEY (its private key, PEM or DER), both programs
# and the installer are signed with osslsigncode (SHA-256). A key with a
# password takes it from the file TARNWICK_SIGN_PASSWORD_FILE; with
# TARNWICK_SIGN_TIMESTAMP (a time-stamping server's address) the signatures
# stay valid after the certificate expires.
#
# The winget manifest: TARNWICK_DOWNLOAD_URL is the address the installer is
# published under, without its file name.
set -euo pipefail
cd "$(dirname "$0")/.."

build_root=${TARNWICK_BUILD_ROOT:-build}
windows=$build_root/windows
package=${TARNWICK_PACKAGE_DIR:-$build_root/package}

sign_cert=${TARNWICK_SIGN_CERT:-}
sign_key=${TARNWICK_SIGN_KEY:-}
if [[ -n "$sign_cert" || -n "$sign_key" ]]; then
  [[ -f "$sign_cert" && -f "$sign_key" ]] || {
    echo "package: signing needs both TARNWICK_SIGN_CERT and TARNWICK_SIGN_KEY, as files" >&2
    exit 1
  }
fi
# Signs the Windows file $1 in place, when a certificate is given.
sign() {
  [[ -n "$sign_cert" ]] || return 0
  local options=(-certs "$sign_cert" -key "$sign_key" -h sha256 -n Tarnwick)
  [[ -z "${TARNWICK_SIGN_PASSWORD_FILE:-}" ]] || options+=(-readpass "$TARNWICK_SIGN_PASSWORD_FILE")
  [[ -z "${TARNWICK_SIGN_TIMESTAMP:-}" ]] || options+=(-ts "$TARNWICK_SIGN_TIMESTAMP")
  osslsigncode sign "${options[@]}" -in "$1" -out "$1.signed" >/dev/null
  mv "$1.signed" "$1"
}

# A build directory made by tools/test.sh keeps its tests; a new one skips them.
tests=()
[[ -f "$windows/CMakeCache.txt" ]] || tests=(-DTARNWICK_TESTS=OFF -DTARNWICK_BENCHMARKS=OFF)
configure_log=$(cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release "${tests[@]}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake 2>&1) || {
  echo "$configure_log"
  exit 1
}
if ! grep -q 'bin/tarnwick\.exe' "$windows/build.ninja"; then
  grep -E "static Qt|windowed program" <<<"$configure_log" || true
  echo "package: tarnwick.exe cannot be built (no Qt for Windows), so there is nothing to package" >&2
  exit 1
fi
cmake --build "$windows" --parallel "$(nproc)" --target tarnwick tarnwick-cli tarnwick-analyze

version=$(<"$windows/version.txt")
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$windows/CMakeCache.txt")
cmake -DOBJDUMP="$objdump" -DPROGRAM="$windows/bin/tarnwick.exe" -DSUBSYSTEM=gui -DRESOURCES=ON \
  -P cmake/CheckWindowsProgram.cmake
for console in tarnwick-cli tarnwick-analyze; do
  cmake -DOBJDUMP="$objdump" -DPROGRAM="$windows/bin/$console.exe" -DSUBSYSTEM=console -DRESOURCES=ON \
    -P cmake/CheckWindowsProgram.cmake
done

# Every file of both packages, under the names a Windows user sees.
stage=$package/stage
rm -rf "$stage"
mkdir -p "$stage"
cp "$windows/bin/tarnwick.exe" "$windows/bin/tarnwick-cli.exe" "$windows/bin/tarnwick-analyze.exe" "$stage/"
sign "$stage/tarnwick.exe"
sign "$stage/tarnwick-cli.exe"
sign "$stage/tarnwick-analyze.exe"
cp LICENSE "$stage/LICENSE"
# The installer names it for Windows to open; the zip keeps the usual name.
cp LICENSE "$stage/LICENSE.txt"
cp packaging/README.txt "$stage/README.txt"
cp apps/tarnwick/icon.ico "$stage/tarnwick.ico"
cp packaging/tarnwick.wxs "$stage/"

msi=tarnwick-$version-x64.msi
zip=tarnwick-$version-x64-portable.zip
sums=tarnwick-$version-sha256.txt
rm -rf "$package/$msi" "$package/$zip" "$package/$sums" "$package/winget"
tools/make-msi.sh "$stage" "$version" "$package/$msi"
sign "$package/$msi"
(cd "$stage" && zip -q -X "../$zip" tarnwick.exe tarnwick-cli.exe tarnwick-analyze.exe LICENSE README.txt)
(cd "$package" && sha256sum "$msi" "$zip" >"$sums")

echo "package: $package/$msi"
echo "package: $package/$zip"
echo "package: $package/$sums"
if [[ -n "${TARNWICK_DOWNLOAD_URL:-}" ]]; then
  tools/winget-manifest.sh "$package/$msi" "${TARNWICK_DOWNLOAD_URL%/}/$msi" "$package/winget"
  echo "package: $package/winget/"
else
  echo "package: no winget manifest: TARNWICK_DOWNLOAD_URL, where the installer is published, is not set"
fi
