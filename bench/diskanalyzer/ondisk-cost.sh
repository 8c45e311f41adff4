#!/usr/bin/env bash
# What measuring the space on disk and counting each hard-linked file once
# costs the walk: two builds of tarnwick-analyze, one without that measurement
# and one with it, timed side by side on the benchmark tree, on all threads
# and on one (also in alternating pairs), and their peak memory; then the
# memory and time of the names of files with several (the hard-link set), on
# a small tree of real hard links against the same tree of separate copies.
#
#   bench/diskanalyzer/ondisk-cost.sh WITHOUT_BINARY WITH_BINARY [TREE]
#
# TREE defaults to the tree run.sh makes ($TARNWICK_BENCH_DIR, default /tmp,
# /tarnwick-bench-1000000-60000). TARNWICK_BENCH_RUNS runs each (7);
# TARNWICK_LINK_FILES files in the hard-link trees (100000), which are made
# once under $TARNWICK_BENCH_DIR and kept: delete them by hand.
# The binary without the measurement comes from a Release build of an older
# commit in a worktree of its own, for example:
#   git worktree add --detach ../without <commit before the on-disk measurement>
#   cmake -S ../without -B ../without/build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
#     -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=OFF
#   cmake --build ../without/build/release --target tarnwick-analyze
# Goal: the walk with the measurement within 1.05x of the time without.
set -euo pipefail

if (($# < 2 || $# > 3)); then
  echo "usage: $0 WITHOUT_BINARY WITH_BINARY [TREE]" >&2
  exit 2
fi
without=$(realpath "$1")
with=$(realpath "$2")
bench_dir=${TARNWICK_BENCH_DIR:-/tmp}
tree=${3:-$bench_dir/tarnwick-bench-1000000-60000}
runs=${TARNWICK_BENCH_RUNS:-7}
link_files=${TARNWICK_LINK_FILES:-100000}
[[ -d "$tree" ]] || { echo "no tree at $tree: make it with tarnwick-make-tree (or run.sh)" >&2; exit 2; }
for tool in hyperfine jq; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install $tool)" >&2; exit 2; }
done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Wall time (mean and median) and user+system CPU of the second command of a
# hyperfine export against the first.
ratios() {
  jq -r --arg name "$2" 'def r(x): x * 1000 | round / 1000;
    .results as $r |
    "\($name): with/without \(r($r[1].mean / $r[0].mean))x wall (mean), " +
    "\(r($r[1].median / $r[0].median))x wall (median), " +
    "\(r(($r[1].user + $r[1].system) / ($r[0].user + $r[0].system)))x CPU (user+system); " +
    "means \(r($r[0].mean)) s and \(r($r[1].mean)) s"' "$1"
}

json=$(mktemp)
trap 'rm -f "$json"' EXIT
for threads in "" "--threads 1"; do
  label=${threads:-all threads}
  echo
  echo "== $label, $runs runs each"
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
    "$without $tree $threads" "$with $tree $threads"
  ratios "$json" "$label"
done

# hyperfine runs one command's runs after the other's, so a load that changes
# meanwhile weighs on one side only; pairs run in turn share it.
echo
echo "== $runs pairs run in turn on all threads, then on one: the median of each pair's with/without"
# Wall seconds and user+system CPU seconds of one run.
timed() {
  /usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | awk 'END { print $1, $2 + $3 }'
}
for threads in "" "--threads 1"; do
  read -ra options <<<"$threads"
  for ((run = 0; run < runs; ++run)); do
    echo "$(timed "$without" "$tree" "${options[@]}") $(timed "$with" "$tree" "${options[@]}")"
  done | awk -v name="${threads:-all threads}" '
    { wall[NR] = $3 / $1; cpu[NR] = $4 / $2 }
    function median(values, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && values[j - 1] > values[j]; --j) { t = values[j]; values[j] = values[j - 1]; values[j - 1] = t }
      return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    END { printf "%s: with/without %.3fx wall, %.3fx CPU (user+system)\n", name, median(wall, NR), median(cpu, NR) }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Peak resident memory in KB, the median of three runs.
peak() {
  for _ in 1 2 3; do /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 2p
}

echo
echo "== peak memory on $tree (KB, median of 3)"
echo "without: $(peak "$without" "$tree")"
echo "with:    $(peak "$with" "$tree")"

# Two trees of the same names: in one, b/ holds copies of a/'s files; in the
# other, further names of them. Files take one block each, so that every one
# has space on disk to count once.
links_root="$bench_dir/tarnwick-bench-links-$link_files"
write_files() {
  local directory file
  for ((directory = 0; directory < 100; ++directory)); do
    mkdir -p "$1/d$directory"
    for ((file = directory; file < link_files; file += 100)); do printf x >"$1/d$directory/file-with-a-longer-name-$file"; done
  done
}
if [[ ! -d "$links_root" ]]; then
  echo
  echo "making $links_root"
  write_files "$links_root/copies/a"
  write_files "$links_root/copies/b"
  write_files "$links_root/links/a"
  cp -al "$links_root/links/a" "$links_root/links/b"
fi
echo
echo "== hard-link set: $((2 * link_files)) names of $link_files files with two each, against as many separate files (peak KB)"
for binary in "$without" "$with"; do
  copies=$(peak "$binary" "$links_root/copies")
  links=$(peak "$binary" "$links_root/links")
  echo "$binary: copies $copies, links $links, difference $((links - copies)) KB" \
    "($(((links - copies) * 1024 / (2 * link_files))) bytes a name)"
done
echo
echo "== the walk of those hard links against that of the copies, on one thread, $runs runs each"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
  "$without $links_root/copies --threads 1" "$without $links_root/links --threads 1" \
  "$with $links_root/copies --threads 1" "$with $links_root/links --threads 1" >/dev/null
jq -r '.results as $r | def r(x): x * 1000 | round / 1000;
  ("without", "with") as $build | (if $build == "without" then 0 else 2 end) as $i |
  "\($build): links/copies \(r($r[$i + 1].mean / $r[$i].mean))x wall (mean), " +
  "\(r(($r[$i + 1].user + $r[$i + 1].system) / ($r[$i].user + $r[$i].system)))x CPU; " +
  "means \(r($r[$i].mean)) s and \(r($r[$i + 1].mean)) s"' "$json"
