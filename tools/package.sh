#!/usr/bin/env bash
# Builds the Windows programs (release) and packs them for Windows users, in
# $TARNWICK_BUILD_ROOT/package/ (build/package/ by default):
#   tarnwick-<version>-x64.msi            the installer (made with wixl)
#   tarnwick-<version>-x64-portable.zip   the programs, LICENSE, README.txt
#   tarnwick-<version>-sha256.txt         the SHA-256 sums of both
# The version is the one the build puts in the programs' version block.
set -euo pipefail
cd "$(dirname "$0")/.."

build_root=${TARNWICK_BUILD_ROOT:-build}
windows=$build_root/windows
package=$build_root/package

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
cmake --build "$windows" --parallel "$(nproc)" --target tarnwick tarnwick-cli

version=$(<"$windows/version.txt")
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$windows/CMakeCache.txt")
cmake -DOBJDUMP="$objdump" -DPROGRAM="$windows/bin/tarnwick.exe" -DSUBSYSTEM=gui -DRESOURCES=ON \
  -P cmake/CheckWindowsProgram.cmake
cmake -DOBJDUMP="$objdump" -DPROGRAM="$windows/bin/tarnwick-cli.exe" -DSUBSYSTEM=console \
  -P cmake/CheckWindowsProgram.cmake

# Every file of both packages, under the names a Windows user sees.
stage=$package/stage
rm -rf "$stage"
mkdir -p "$stage"
cp "$windows/bin/tarnwick.exe" "$windows/bin/tarnwick-cli.exe" "$stage/"
cp LICENSE "$stage/LICENSE"
# The installer names it for Windows to open; the zip keeps the usual name.
cp LICENSE "$stage/LICENSE.txt"
cp packaging/README.txt "$stage/README.txt"
cp apps/tarnwick/icon.ico "$stage/tarnwick.ico"
cp packaging/tarnwick.wxs "$stage/"

msi=tarnwick-$version-x64.msi
zip=tarnwick-$version-x64-portable.zip
sums=tarnwick-$version-sha256.txt
rm -f "$package/$msi" "$package/$zip" "$package/$sums"
# wixl finds the files it packs relative to the working directory.
(cd "$stage" && wixl --arch x64 --define Version="$version" --output "../$msi" tarnwick.wxs)
(cd "$stage" && zip -q -X "../$zip" tarnwick.exe tarnwick-cli.exe LICENSE README.txt)
(cd "$package" && sha256sum "$msi" "$zip" >"$sums")

echo "package: $package/$msi"
echo "package: $package/$zip"
echo "package: $package/$sums"
