#!/usr/bin/env bash
# Prints what one capture step costs natively: idle and detecting, and their
# share of the 150 ms tick.
#   bench/run_capture_bench.sh [extra benchmark flags]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/native/capture_bench"
[ -x "$bin" ] || { echo "build the native preset first: cmake --build --preset native" >&2; exit 1; }
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@" >/dev/null
python3 - "$json" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def us(name):
    b = rows[name + "_median"]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
a = us("BM_AreaAndHash_436x243")
i = us("BM_CaptureTick_Idle")
d = us("BM_CaptureTick_Detecting")
print(f"capture area + FrameHash of 436x243:   {a:9.2f} us")
print(f"idle CaptureTick (30 windows):         {i:9.2f} us  = {i / 1500:.4f} % of one core at one tick per 150 ms")
print(f"detecting CaptureTick (8 candidates):  {d:9.2f} us")
print(f"steady cost, detecting every 20th tick: {(19 * i + d) / 20 / 1500:.4f} % of one core")
PY
