#!/usr/bin/env bash
# Benchmarks the disk analysis on a synthetic tree, side by side with du, gdu
# and ncdu in one run with a warm cache, and the cache file's save and load.
#
#   bench/diskanalyzer/run.sh [FILES [DIRECTORIES [CACHE_NODES]]]
#
# Defaults: 1,000,000 files in 60,000 directories, a cache of 1,000,000 nodes.
# The tree is made once (sparse files) under $TARNWICK_BENCH_DIR (default /tmp)
# and kept for later runs; delete it by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."

files=${1:-1000000}
directories=${2:-60000}
cache_nodes=${3:-1000000}
bench_dir=${TARNWICK_BENCH_DIR:-/tmp}
tree="$bench_dir/tarnwick-bench-$files-$directories"
build=${TARNWICK_BUILD_ROOT:-build}/bench
runs=${TARNWICK_BENCH_RUNS:-10}

tools=(gdu ncdu hyperfine strace jq)
missing=()
for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if ((${#missing[@]})); then
  echo "bench: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick-analyze tarnwick-make-tree tarnwick-cache-bench tarnwick-control-bench >/dev/null
bin="$build/bin"

if [[ ! -d "$tree" ]]; then
  echo "bench: making $tree"
  "$bin/tarnwick-make-tree" "$tree" "$files" "$directories"
fi
entries=$(find "$tree" -mindepth 1 -not -type d | wc -l)
echo "bench: $tree holds $entries files and links"

echo
echo "== analysis of the tree (also warms the cache)"
"$bin/tarnwick-analyze" "$tree" --cache "$bench_dir/tarnwick-bench-tree.json"

echo
echo "== warm-cache timing, $runs runs each"
json=$(mktemp)
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
  "$bin/tarnwick-analyze $tree" \
  "du -s -b --apparent-size $tree" \
  "gdu -n -p $tree" \
  "ncdu -o /dev/null $tree"
echo
echo "== time of tarnwick-analyze against the others (mean; median)"
jq -r '.results as $r | $r[1:][] |
  "\(.command): \($r[0].mean / .mean * 1000 | round / 1000)x; \($r[0].median / .median * 1000 | round / 1000)x"' "$json"
rm -f "$json"

echo
echo "== system calls per file and link"
trace=$(mktemp)
strace -c -f -o "$trace" "$bin/tarnwick-analyze" "$tree" >/dev/null
calls=$(awk '$NF == "total" { print $(NF-2) }' "$trace")
grep -E 'calls|newfstatat|openat|getdents64|close|total' "$trace"
awk -v calls="$calls" -v entries="$entries" 'BEGIN { printf "%d calls for %d files: %.3f per file\n", calls, entries, calls / entries }'
rm -f "$trace"

echo
echo "== cache file of a $cache_nodes-node tree"
cache="$bench_dir/tarnwick-bench-cache.json"
"$bin/tarnwick-cache-bench" save "$cache_nodes" "$cache"
ls -l "$cache" | awk '{ printf "file: %.1f MB\n", $5 / 1e6 }'
"$bin/tarnwick-cache-bench" load "$cache"
rm -f "$cache"

echo
echo "== stop flag and counters: their cost, and the time a stop takes on 200,000 directories"
stop_tree="$bench_dir/tarnwick-bench-200000-200000"
[[ -d "$stop_tree" ]] || "$bin/tarnwick-make-tree" "$stop_tree" 200000 200000
"$bin/tarnwick-control-bench" "$stop_tree" 7

echo
echo "== file statistics: the walk gathering the largest files and the types, against the plain walk"
json=$(mktemp)
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
  "$bin/tarnwick-analyze $tree" \
  "$bin/tarnwick-analyze $tree --largest 1000 --types 1000"
jq -r '.results as $r | "with statistics: \($r[1].mean / $r[0].mean * 1000 | round / 1000)x wall (mean), " +
  "\($r[1].median / $r[0].median * 1000 | round / 1000)x wall (median), " +
  "\(($r[1].user + $r[1].system) / ($r[0].user + $r[0].system) * 1000 | round / 1000)x CPU; " +
  "goal: at most 1.05x"' "$json"
rm -f "$json"
