#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and starts the windowed program.
# Arguments go to tarnwick: tools/start.sh -scan runs its console mode. It runs
# in the caller's directory, where it looks for cleaner.ini.
set -euo pipefail
caller_dir=$PWD
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native --parallel "$(nproc)"
program=$PWD/build/native/bin/tarnwick

wants_window=true
for argument in "$@"; do
  case "$argument" in
    -scan | --scan | -scan=[1tT]* | --scan=[1tT]* | -h | --h | -help | --help) wants_window=false ;;
  esac
done
if $wants_window && [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open." >&2
  echo "Scan from the console instead: $program -scan   (add -remove to delete what it finds)" >&2
  exit 1
fi
cd "$caller_dir"
exec "$program" "$@"
