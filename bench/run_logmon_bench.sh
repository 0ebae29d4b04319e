#!/usr/bin/env bash
# One log poll on a 64 MiB game folder (simulated: UTF-8, UTF-16 and GBK files,
# noise with long lines), its read-only floor, the naive std::regex parse, and
# the peak memory of a parse.
#   bench/run_logmon_bench.sh [MiB on disk, default 64]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/native"
[ -x "$bin/logmon_bench" ] && [ -x "$bin/log_sim" ] || { echo "build the native preset first" >&2; exit 1; }
size="${1:-64}"
work="$(mktemp -d)"
json="$work/out.json"
trap 'rm -rf "$work"' EXIT
# UTF-16 doubles a third of the noise: 3/4 of the target in noise text.
noise=$(python3 -c "print($size * 0.75)")
"$bin/log_sim" "$work/game" --picks 8 --noise-mb "$noise" --long-lines 16000 >/dev/null
du -sh "$work/game/bins/log" | awk '{print "game folder on disk: " $1}'
"$bin/logmon_bench" "$work/game/bins/log" --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, sys
rows = {b["name"].split("/")[0]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
parse, read, naive = rows["BM_ParseGameSession"], rows["BM_ReadAndDecodeOnly"], rows["BM_NaiveRegexParse"]
print(f"full parse:               {parse:9.1f} ms")
print(f"(a) read and decode only: {read:9.1f} ms   parse / (a) = {parse / read:.2f} (target <= 2.50)")
print(f"(b) naive std::regex:     {naive:9.1f} ms   speed-up over (b) = {naive / parse:.1f}x")
PY
"$bin/logmon_bench" --peak "$work/game/bins/log"
