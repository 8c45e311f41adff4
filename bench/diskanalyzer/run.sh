#!/usr/bin/env bash
# Benchmarks the disk analysis on a synthetic tree, on one thread and on all,
# side by side with du, gdu and ncdu in one run with a warm cache and with du
# with a cold one (where caches may be dropped), and the cache file's save and
# load, and (given an older build) what measuring the space on disk costs.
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
cold_runs=${TARNWICK_BENCH_COLD_RUNS:-3}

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
cmake --build "$build" --target tarnwick-analyze tarnwick-make-tree tarnwick-cache-bench tarnwick-control-bench tarnwick-compare-bench >/dev/null
bin="$build/bin"

if [[ ! -d "$tree" ]]; then
  echo "bench: making $tree"
  "$bin/tarnwick-make-tree" "$tree" "$files" "$directories"
fi
entries=$(find "$tree" -mindepth 1 -not -type d | wc -l)
echo "bench: $tree holds $entries files and links"

echo
echo "== analysis of the tree (also warms the cache)"
"$bin/tarnwick-analyze" "$tree" --stats --cache "$bench_dir/tarnwick-bench-tree.json"

# The time of the first two commands of a hyperfine export against each of the others.
compare() {
  jq -r 'def ratio(a; b): a / b * 1000 | round / 1000;
    .results as $r | $r[0:2][] as $ours | $r[2:][] |
    (if ($ours.command | test("--threads 1")) then "1 thread" else "all threads" end) as $threads |
    "tarnwick-analyze, \($threads), against \(.command | split(" ")[0]): " +
    "\(ratio($ours.mean; .mean))x; \(ratio($ours.median; .median))x"' "$1"
}
threads=$(nproc)

echo
echo "== warm-cache timing, $runs runs each; tarnwick-analyze on 1 and on $threads threads"
json=$(mktemp)
hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
  "$bin/tarnwick-analyze $tree --threads 1" \
  "$bin/tarnwick-analyze $tree" \
  "du -s -b --apparent-size $tree" \
  "gdu -n -p $tree" \
  "ncdu -o /dev/null $tree"
echo
echo "== time of tarnwick-analyze against the others, warm cache (mean; median)"
compare "$json"
rm -f "$json"

echo
echo "== cold-cache timing, $cold_runs runs each, every cache dropped before each run"
if [[ -w /proc/sys/vm/drop_caches ]] && (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
  json=$(mktemp)
  hyperfine -N --runs "$cold_runs" --export-json "$json" \
    --prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'" \
    "$bin/tarnwick-analyze $tree --threads 1" \
    "$bin/tarnwick-analyze $tree" \
    "du -s -b --apparent-size $tree"
  echo
  echo "== time of tarnwick-analyze against du, cold cache (mean; median)"
  compare "$json"
  rm -f "$json"
  # Leave the cache warm for what follows.
  du -s "$tree" >/dev/null
else
  echo "skipped: /proc/sys/vm/drop_caches cannot be written here"
fi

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
echo "== comparing two analyses of 1,000,000 directories each (goal: at most 1 s)"
"$bin/tarnwick-compare-bench" 1000000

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

echo
echo "== space on disk and hard links: their cost to the walk (goal: at most 1.05x)"
# There is no switch to leave them out: ondisk-cost.sh times a Release build
# of an older commit, made before the walk measured them, against this one
# (see that script for how to build it). Name its tarnwick-analyze here.
if [[ -n "${TARNWICK_BENCH_WITHOUT_ONDISK:-}" ]]; then
  TARNWICK_BENCH_RUNS=$runs bench/diskanalyzer/ondisk-cost.sh "$TARNWICK_BENCH_WITHOUT_ONDISK" "$bin/tarnwick-analyze" "$tree"
else
  echo "skipped: set TARNWICK_BENCH_WITHOUT_ONDISK to a tarnwick-analyze built without them"
fi
