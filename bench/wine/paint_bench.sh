#!/usr/bin/env bash
# Microseconds per whole-panel paint under Wine: the paint font cache against a
# one-font cache, which makes a font for nearly every run of text as every
# paint did before the cache.
#   bench/wine/paint_bench.sh [PAINTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build --preset windows --target paint_bench >/dev/null
source tests/wine/wine_env.sh
trap tovra_wine_down EXIT
bash tests/wine/wine_run.sh build/windows/paint_bench.exe "${1:-200}"
