#!/usr/bin/env bash
# Lays out every C++ file of the repository by .clang-format.
# --check changes nothing, and fails naming the files that are not laid out so.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--check" ]]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file -i
  exit 0
fi

if ! report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run --Werror 2>&1); then
  grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/not laid out: /'
  echo "tools/format.sh lays them out"
  exit 1
fi
