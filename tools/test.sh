#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite:
# native (engine and windowed program), both again under ASan+UBSan, the
# threads of an analysis run under TSan, Windows under Wine, the Windows
# installer and portable zip. Each build is one of CMakePresets.json's, with
# warnings as errors, in $TARNWICK_BUILD_ROOT (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build_root=${TARNWICK_BUILD_ROOT:-build}

# Each stage's time is printed at its end, and all of them once more at the end of the run.
stage_name=""
stage_start=$SECONDS
stage_times=()
end_stage() {
  [[ -n "$stage_name" ]] || return 0
  local seconds=$((SECONDS - stage_start))
  stage_times+=("$(printf '%3dm%02ds  %s' $((seconds / 60)) $((seconds % 60)) "$stage_name")")
  printf '==== %s: %dm%02ds ====\n' "$stage_name" $((seconds / 60)) $((seconds % 60))
  stage_name=""
}
stage() {
  end_stage
  stage_name="$*"
  stage_start=$SECONDS
  printf '\n==== %s ====\n' "$*"
}
summary() {
  local status=$?
  end_stage
  printf '\n==== stage times ====\n'
  printf '%s\n' "${stage_times[@]}"
  printf '%3dm%02ds  in all\n' $((SECONDS / 60)) $((SECONDS % 60))
  return $status
}
trap summary EXIT

stage "setup"
tools/setup.sh

stage "layout of the C++ files"
tools/format.sh --check

stage "native build and tests"
cmake --preset native -B "$build_root/native" >/dev/null
cmake --build "$build_root/native" --parallel "$jobs"
ctest --test-dir "$build_root/native" --output-on-failure --parallel "$jobs"

stage "all tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan -B "$build_root/asan" >/dev/null
cmake --build "$build_root/asan" --parallel "$jobs"
ctest --test-dir "$build_root/asan" --output-on-failure --parallel "$jobs"

stage "concurrency tests with ThreadSanitizer"
# Only the Qt-free pieces that the threads of an analysis run share, and the
# analysis's own threads: Qt and GoogleTest from Debian are not built for
# ThreadSanitizer.
cmake --preset tsan -B "$build_root/tsan" >/dev/null
cmake --build "$build_root/tsan" --parallel "$jobs" --target analysisthreads_tests parallel_analysis_tests
ctest --test-dir "$build_root/tsan" --output-on-failure --parallel "$jobs" -L concurrency

stage "fuzz targets: replay of the seed corpus"
tools/fuzz.sh --replay

stage "Windows build and tests under Wine"
# tarnwick.exe and its tests need the static Qt in ../shared/qt6-mingw/; without it
# the configuration says so and builds the rest. Release: debug information
# only slows a build whose programs run under Wine.
configure_log=$(cmake --preset windows -B "$build_root/windows" --no-warn-unused-cli 2>&1) || {
  echo "$configure_log"
  exit 1
}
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
