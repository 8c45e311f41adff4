#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite:
# native (engine and windowed program), both again under ASan+UBSan, the
# threads of an analysis run under TSan, Windows under Wine, the Windows
# installer and portable zip.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

jobs=$(nproc)
build_root=${TARNWICK_BUILD_ROOT:-build}

stage() { printf '\n==== %s ====\n' "$*"; }

stage "native build and tests"
cmake -S . -B "$build_root/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_root/native" --parallel "$jobs"
ctest --test-dir "$build_root/native" --output-on-failure --parallel "$jobs"

stage "all tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$build_root/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON \
  -DTARNWICK_BENCHMARKS=OFF >/dev/null
cmake --build "$build_root/asan" --parallel "$jobs"
ctest --test-dir "$build_root/asan" --output-on-failure --parallel "$jobs"

stage "concurrency tests with ThreadSanitizer"
# Only the Qt-free pieces that the threads of an analysis run share, and the
# analysis's own threads: Qt and GoogleTest from Debian are not built for
# ThreadSanitizer.
cmake -S . -B "$build_root/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_TSAN=ON \
  -DTARNWICK_GUI=OFF -DTARNWICK_BENCHMARKS=OFF >/dev/null
cmake --build "$build_root/tsan" --parallel "$jobs" --target analysisthreads_tests parallel_analysis_tests
ctest --test-dir "$build_root/tsan" --output-on-failure --parallel "$jobs" -L concurrency

stage "fuzz targets: replay of the seed corpus"
tools/fuzz.sh --replay

stage "Windows build and tests under Wine"
# tarnwick.exe and its tests need the static Qt in ../shared/qt6-mingw/; without it
# the configuration says so and builds the rest. Release: debug information
# only slows a build whose programs run under Wine.
configure_log=$(cmake -S . -B "$build_root/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake 2>&1) || { echo "$configure_log"; exit 1; }
grep -E "static Qt|windowed program" <<<"$configure_log" || true
cmake --build "$build_root/windows" --parallel "$jobs"
ctest --test-dir "$build_root/windows" --output-on-failure --parallel "$jobs"

stage "Windows packages: installer and portable zip, tested under Wine"
if [[ -f "$build_root/windows/bin/tarnwick.exe" ]]; then
  tools/package.sh
  tools/test-package.sh
else
  echo "skipped: tarnwick.exe was not built (no static Qt for Windows)"
fi
