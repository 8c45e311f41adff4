#!/usr/bin/env bash
# Counts the system calls the Windows analysis makes per directory, under
# Wine's relay trace: the one-thread analysis of two generated trees, of 111
# and 221 directories (three small files in each leaf), and the difference of
# the calls into ntdll's Nt functions, by name, divided by the 110 directories
# between them, so that what a run costs whatever the tree cancels out. Only
# the walking thread's calls count.
#
#   bench/diskanalyzer/wine-syscalls.sh
#
# Builds tarnwick-analyze.exe in $TARNWICK_BUILD_ROOT/windows-bench (default
# build/windows-bench) with its own Wine prefix there.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TARNWICK_BUILD_ROOT:-build}/windows-bench
cmake --preset windows -B "$build" -DTARNWICK_BENCHMARKS=ON -DTARNWICK_TESTS=OFF -DTARNWICK_GUI=OFF >/dev/null
cmake --build "$build" --target tarnwick-analyze >/dev/null
analyze="$build/bin/tarnwick-analyze.exe"
[[ -f $analyze ]] || analyze=$(find "$build" -name tarnwick-analyze.exe | head -1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_tree() {  # make_tree DIR TOP_LEVEL_DIRECTORIES
  for ((i = 1; i <= $2; ++i)); do
    for ((j = 1; j <= 10; ++j)); do
      mkdir -p "$1/d$i/e$j"
      for k in 1 2 3; do echo x >"$1/d$i/e$j/f$k"; done
    done
    echo y >"$1/d$i/g"
  done
}
make_tree "$work/small" 10
make_tree "$work/large" 20

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# A prefix made and a server kept, so that the traced runs do no start-up work.
wineserver -p 120
wine "$analyze" "Z:${work//\//\\}\\small" --threads 1 >/dev/null 2>&1
for tree in small large; do
  WINEDEBUG=+relay wine "$analyze" "Z:${work//\//\\}\\$tree" --threads 1 >"$work/$tree.out" 2>"$work/$tree.log"
  # The walking thread is the one that lists directories.
  walker=$(grep -a -o '^[0-9a-f]*:Call ntdll\.NtQueryDirectoryFile(' "$work/$tree.log" | cut -d: -f1 | sort | uniq -c |
    sort -rn | awk 'NR == 1 {print $2}')
  grep -a -o "^$walker:Call ntdll\.Nt[A-Za-z]*" "$work/$tree.log" | sed 's/.*Call ntdll\.//' | sort | uniq -c |
    awk '{print $2, $1}' | sort >"$work/$tree.calls"
done
echo "small tree: $(grep -a '^directories' "$work/small.out")"
echo "large tree: $(grep -a '^directories' "$work/large.out")"
join -a 1 -a 2 -e 0 -o 0,1.2,2.2 "$work/small.calls" "$work/large.calls" |
  awk '{ per = ($3 - $2) / 110; if (per != 0) printf "%-32s %6.2f per directory\n", $1, per; total += per }
       END { printf "%-32s %6.2f per directory\n", "all", total }'
