#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and fuzzes each one
# for a while, starting from its seed corpus in fuzz/<name>/corpus.
#
#   tools/fuzz.sh [--seconds N] [--replay] [name ...]
#
#   --seconds N  fuzzing time per target (default 30)
#   --replay     only run every seed input once, as a regression check
#   name         only these targets (folder names under fuzz/)
#
# New inputs found while fuzzing go to build/fuzz/corpus/<name>, and crashing
# ones to build/fuzz/artifacts/<name>, never into the repository; copy a useful
# one into fuzz/<name>/corpus by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
replay=0
names=()
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --replay) replay=1; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
  esac
done
if ((${#names[@]} == 0)); then
  for corpus in fuzz/*/corpus; do names+=("$(basename "$(dirname "$corpus")")"); done
fi

build_dir=${TARNWICK_BUILD_ROOT:-build}/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON -DTARNWICK_UNITY=ON \
  -DTARNWICK_TESTS=OFF -DTARNWICK_GUI=OFF -DTARNWICK_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${names[@]/#/fuzz_}"

for name in "${names[@]}"; do
  fuzzer="$build_dir/bin/fuzz_$name"
  if ((replay)); then
    echo "fuzz: replaying the $name corpus"
    if ! output=$("$fuzzer" -runs=0 "fuzz/$name/corpus" 2>&1); then
      echo "$output"
      exit 1
    fi
    echo "${output##*$'\n'}"
  else
    echo "fuzz: $name for ${seconds}s"
    mkdir -p "$build_dir/corpus/$name" "$build_dir/artifacts/$name"
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$name/" \
      "$build_dir/corpus/$name" "fuzz/$name/corpus"
  fi
done
