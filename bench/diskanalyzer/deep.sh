#!/usr/bin/env bash
# The analysis of one deep chain of directories with and without the file
# statistics (the largest files and the types, as the windowed program always
# gathers them): peak memory and time side by side, on one thread and on all.
# Then the statistics file saved for 1,000 files at the end of a chain 800
# directories deep of 255-byte names, paths no system can open: its size
# against the bound the loader reads, and whether it loads.
#
#   bench/diskanalyzer/deep.sh [DEPTH]
#
# Default depth 20,000. The chains are made once under $TARNWICK_BENCH_DIR
# (default /tmp) and kept for later runs; `rm -rf` them by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."

depth=${1:-20000}
bench_dir=${TARNWICK_BENCH_DIR:-/tmp}
chain="$bench_dir/tarnwick-bench-chain-$depth"
long_depth=800 long_name=255 long_files=1000
long="$bench_dir/tarnwick-bench-long-$long_depth-$long_name-$long_files"
bound=$((128 << 20))  # kMaxStatisticsFileSize, src/diskanalyzer/StatisticsFile.h
build=${TARNWICK_BUILD_ROOT:-build}/bench
runs=${TARNWICK_BENCH_RUNS:-5}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick-analyze tarnwick-make-chain >/dev/null
bin="$build/bin"
[[ -d "$chain" ]] || "$bin/tarnwick-make-chain" "$chain" "$depth"
[[ -d "$long" ]] || "$bin/tarnwick-make-chain" "$long" "$long_depth" "$long_name" "$long_files"

# The fastest of $runs runs: seconds of wall time and of CPU time (which a
# busy machine does not stretch), and MiB of peak memory.
measure() {
  local best_time="" best_cpu="" best_memory=""
  for ((run = 0; run < runs; ++run)); do
    read -r time cpu memory < <("$bin/tarnwick-analyze" "$chain" --stats "$@" |
      awk '/^analysis:/ { t = $2; c = $5 } /^peak memory:/ { m = $3 } END { print t, c, m }')
    if [[ -z "$best_time" ]] || awk -v a="$time" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then
      best_time=$time
    fi
    if [[ -z "$best_cpu" ]] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
      best_cpu=$cpu
    fi
    best_memory=$memory
  done
  echo "$best_time $best_cpu $best_memory"
}

echo "== a chain of $depth directories, fastest of $runs runs (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %-32s %-32s %s\n' threads "without statistics" "with statistics" "with / without"
for threads in 1 "$(nproc)"; do
  read -r plain_time plain_cpu plain_memory < <(measure --threads "$threads")
  read -r stats_time stats_cpu stats_memory < <(measure --threads "$threads" --largest 0 --types 0)
  printf '%-8s %-32s %-32s %s\n' "$threads" "$plain_time s ($plain_cpu s CPU), $plain_memory MiB" \
    "$stats_time s ($stats_cpu s CPU), $stats_memory MiB" \
    "$(awk -v a="$stats_time" -v b="$plain_time" -v c="$stats_cpu" -v d="$plain_cpu" \
      -v e="$stats_memory" -v f="$plain_memory" \
      'BEGIN { printf "%.2fx time (%.2fx CPU), %.2fx memory (goal: at most 1.5x)", a / b, c / d, e / f }')"
done

echo
echo "== $long_files files at the end of a chain $long_depth directories deep of $long_name-byte names"
echo "(paths of over $((long_depth * (long_name + 1))) bytes; the system opens $(getconf PATH_MAX /) at most)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin/tarnwick-analyze" "$long" --cache "$out/long.json" >"$out/report"
size=$(stat -c %s "$out/long.stats.json")
awk -v size="$size" -v bound="$bound" \
  'BEGIN { printf "statistics file: %d bytes, %.4f%% of the %d bytes the loader reads\n", size, size * 100 / bound, bound }'
grep '^statistics:' "$out/report" | sed 's/^statistics:/loaded back:/'
