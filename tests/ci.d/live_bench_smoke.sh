#!/usr/bin/env bash
# A short run of the live benchmark under Wine, so that it keeps working: the
# full figures come from bench/wine/live_bench.sh with its defaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bash "$root/bench/wine/live_bench.sh" --seconds 3 --cycles 300
