#!/usr/bin/env bash
# Benchmarks the NTFS file table reader: records parsed per second from the
# page cache, and the whole analysis of an image with --ntfs against the
# parallel walk of the same tree on the local file system, side by side.
#
#   bench/ntfs/run.sh [FILES [DIRECTORIES]]
#
# Defaults: 1,000,000 files in 60,000 directories. Needs root (the image is
# filled through ntfs-3g). The image is made once under build/ntfs-bench and
# the tree once under $TARNWICK_BENCH_DIR (default /tmp); both are kept for
# later runs; delete them by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."

files=${1:-1000000}
directories=${2:-60000}
bench_dir=${TARNWICK_BENCH_DIR:-/tmp}
tree="$bench_dir/tarnwick-bench-$files-$directories"
images=${TARNWICK_BUILD_ROOT:-build}/ntfs-bench
image="$images/volume-$files-$directories.img"
build=${TARNWICK_BUILD_ROOT:-build}/bench
runs=${TARNWICK_BENCH_RUNS:-5}

for tool in mkntfs ntfs-3g hyperfine; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (tools/setup.sh, apt-get install hyperfine)"; exit 1; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnwick-analyze tarnwick-make-tree >/dev/null
bin="$build/bin"

[[ -d "$tree" ]] || { echo "bench: making $tree"; "$bin/tarnwick-make-tree" "$tree" "$files" "$directories"; }
if [[ ! -f "$image" ]]; then
  echo "bench: making $image (the same tree, written through ntfs-3g)"
  mkdir -p "$images"
  mount_point=$(mktemp -d)
  truncate -s 16G "$image.new"
  mkntfs -F -q -f "$image.new" >/dev/null 2>&1
  ntfs-3g -o no_detach "$image.new" "$mount_point" &
  ntfs_pid=$!
  until mountpoint -q "$mount_point"; do sleep 0.1; done
  "$bin/tarnwick-make-tree" "$mount_point/tree" "$files" "$directories"
  umount "$mount_point"
  wait "$ntfs_pid"
  rmdir "$mount_point"
  mv "$image.new" "$image"
fi

echo
echo "== load on this machine (other work shares its cores; wall times follow it, CPU times less so)"
uptime

echo
echo "== the image read once (also warms the page cache): records and the file table's time"
"$bin/tarnwick-analyze" --ntfs "$image" --stats
"$bin/tarnwick-analyze" "$tree" >/dev/null
records=$("$bin/tarnwick-analyze" --ntfs "$image" | awk '/^records:/ { print $2 }')
for i in 1 2 3; do
  "$bin/tarnwick-analyze" --ntfs "$image" --stats | awk -v records="$records" '/^file table:/ {
    printf "file table: %s s wall, %s s CPU: %.2f million records per second, %.2f per CPU second\n",
      $3, $6, records / $3 / 1e6, records / $6 / 1e6 }'
done
echo "the same on one thread:"
"$bin/tarnwick-analyze" --ntfs "$image" --threads 1 --stats | awk -v records="$records" '/^file table:/ {
  printf "file table: %s s wall, %s s CPU: %.2f million records per second\n", $3, $6, records / $3 / 1e6 }'

echo
echo "== whole analysis, $runs runs each: --ntfs of the image against the parallel walk of the tree"
json=$(mktemp)
hyperfine -N --warmup 1 --runs "$runs" --export-json "$json" \
  "$bin/tarnwick-analyze --ntfs $image" \
  "$bin/tarnwick-analyze $tree"
if command -v jq >/dev/null; then
  jq -r '.results as $r | "--ntfs against the walk: \($r[0].mean / $r[1].mean * 1000 | round / 1000)x (mean), " +
    "\($r[0].median / $r[1].median * 1000 | round / 1000)x (median); goal: at most 0.2x; " +
    "CPU time (user + system): \(($r[0].user + $r[0].system) * 1000 | round) ms against " +
    "\(($r[1].user + $r[1].system) * 1000 | round) ms"' "$json"
fi
rm -f "$json"

echo
echo "== peak memory"
echo -n "--ntfs: "; "$bin/tarnwick-analyze" --ntfs "$image" --stats | grep '^peak memory'
echo -n "walk:   "; "$bin/tarnwick-analyze" "$tree" --stats | grep '^peak memory'
