#!/usr/bin/env bash
# The analysis of one deep chain of directories with and without the file
# statistics (the largest files and the types, as the windowed program always
# gathers them): peak memory and time side by side, on one thread and on all.
#
#   bench/diskanalyzer/deep.sh [DEPTH]
#
# Default depth 20,000. The chain is made once under $TARNWICK_BENCH_DIR
# (default /tmp) and kept for later runs; `rm -rf` it by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."

depth=${1:-20000}
bench_dir=${TARNWICK_BENCH_DIR:-/tmp}
chain="$bench_dir/tarnwick-bench-chain-$depth"
build=${TARNWICK_BUILD_ROOT:-build}/bench
runs=${TARNWICK_BENCH_RUNS:-5}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick-analyze tarnwick-make-chain >/dev/null
bin="$build/bin"
[[ -d "$chain" ]] || "$bin/tarnwick-make-chain" "$chain" "$depth"

# The fastest of $runs runs: seconds of wall time and MiB of peak memory.
measure() {
  local best_time="" best_memory=""
  for ((run = 0; run < runs; ++run)); do
    read -r time memory < <("$bin/tarnwick-analyze" "$chain" --stats "$@" |
      awk '/^analysis:/ { t = $2 } /^peak memory:/ { m = $3 } END { print t, m }')
    if [[ -z "$best_time" ]] || awk -v a="$time" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$time
    fi
    best_memory=$memory
  done
  echo "$best_time $best_memory"
}

echo "== a chain of $depth directories, fastest of $runs runs"
printf '%-12s %-22s %-22s %s\n' threads "without statistics" "with statistics" ratio
for threads in 1 "$(nproc)"; do
  read -r plain_time plain_memory < <(measure --threads "$threads")
  read -r stats_time stats_memory < <(measure --threads "$threads" --largest 0 --types 0)
  printf '%-12s %-22s %-22s %s\n' "$threads" "$plain_time s, $plain_memory MiB" "$stats_time s, $stats_memory MiB" \
    "$(awk -v a="$stats_time" -v b="$plain_time" -v c="$stats_memory" -v d="$plain_memory" \
      'BEGIN { printf "%.2fx time, %.2fx memory (goal: at most 1.5x)", a / b, c / d }')"
done
