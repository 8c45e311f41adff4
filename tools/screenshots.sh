#!/usr/bin/env bash
# Renders each tab of the windowed program to docs/screenshots/<tab>.png,
# without a display (Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset native >/dev/null
cmake --build build/native --parallel "$(nproc)" --target tarnwick_screenshots
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen build/native/bin/tarnwick_screenshots docs/screenshots
ls docs/screenshots/*.png
