#!/usr/bin/env bash
# Scanning one directory of 200,000 files: `tarnwick-cli -scan` against
# `find -printf` on the same directory, side by side, as a ratio of mean times.
# Goal: tarnwick-cli takes at most 1.5 times as long as find.
#
#   bench/scanner/scan_vs_find.sh [file count]
set -euo pipefail
cd "$(dirname "$0")/../.."

count=${1:-200000}
build_dir=${TARNWICK_BUILD_ROOT:-build}/native

if ! command -v hyperfine >/dev/null; then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get install -y -qq hyperfine >/dev/null
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target tarnwick-cli >/dev/null
cli=$(realpath "$build_dir/bin/tarnwick-cli")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
files="$scratch/files"
work="$scratch/work"
mkdir -p "$files" "$work"
echo "creating $count files in $files"
# Half empty, half 1.5 KB (sparse), so both size formats are printed.
(cd "$files" && seq -f 'file_%07g.tmp' 1 2 "$count" | xargs touch &&
  seq -f 'file_%07g.log' 2 2 "$count" | xargs truncate -s 1536)
printf '[scan]\n%s = *\n' "$files" >"$work/cleaner.ini"

hyperfine --warmup 2 --min-runs 10 --export-csv "$scratch/times.csv" \
  --command-name "tarnwick-cli -scan" "cd '$work' && '$cli' -scan >/dev/null" \
  --command-name "find -printf" "find '$files' -maxdepth 1 -type f -printf '%p %s\n' >/dev/null"

awk -F, 'NR == 2 { cli = $2 } NR == 3 { find = $2 }
  END { printf "\ntarnwick-cli -scan / find: %.2fx (goal: at most 1.50x)\n", cli / find }' "$scratch/times.csv"
