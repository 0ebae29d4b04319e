#!/usr/bin/env bash
# Prints the detection benchmark and its ratio to the copy-only baseline.
#   bench/run_detect_bench.sh [extra benchmark flags]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/native/detect_bench"
[ -x "$bin" ] || { echo "build the native preset first: cmake --build --preset native" >&2; exit 1; }
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@"
python3 - "$json" <<'PY'
import json, sys
rows = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def median(name):
    b = rows[name + "_median"]
    return b["real_time"], b["time_unit"]
d, unit = median("BM_DetectSlots_1080p_AllCells")
c, _ = median("BM_CopyCells_1080p_Baseline")
t, tunit = median("BM_TrimTopBand_1110_WithBand")
print(f"DetectSlots 1920x1080, 8 cells: {d:.2f} {unit}")
print(f"copy-only baseline:             {c:.2f} {unit}")
print(f"ratio DetectSlots / baseline:   {d / c:.2f}  (target <= 3.00)")
print(f"TrimTopBand 1920x1110, band 30: {t:.2f} {tunit}")
PY
