#!/usr/bin/env bash
# One log poll on a 64 MiB game folder (simulated: UTF-8, UTF-16 and GBK files,
# noise with long lines): the fresh parse, its read-only floor, the naive
# std::regex parse, the worker's kept parse (first poll, and steady polls with
# about 10 KB appended in between), and the peak memory of both.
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
make_game() { rm -rf "$work/game"; "$bin/log_sim" "$work/game" --picks 8 --noise-mb "$noise" --long-lines 16000 >/dev/null; }
make_game
du -sh "$work/game/bins/log" | awk '{print "game folder on disk: " $1}'
du -sb "$work/game/bins/log" | awk '{printf "                     %.1f MiB\n", $1 / 1048576}'
"$bin/logmon_bench" "$work/game/bins/log" --benchmark_out="$json" --benchmark_out_format=json
python3 - "$json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))["benchmarks"]
rows = {b["name"].split("/")[0]: b for b in data}
t = lambda name: rows[name]["real_time"]
parse, read, naive = t("BM_ParseGameSession"), t("BM_ReadAndDecodeOnly"), t("BM_NaiveRegexParse")
first, steady = t("BM_KeptParseFirstPoll"), t("BM_KeptParseSteadyPoll")
print(f"full parse:               {parse:9.1f} ms")
print(f"(a) read and decode only: {read:9.1f} ms   parse / (a) = {parse / read:.2f} (target <= 2.50)")
print(f"(b) naive std::regex:     {naive:9.1f} ms   speed-up over (b) = {naive / parse:.1f}x")
print(f"kept parse, first poll:   {first:9.1f} ms   first poll / full parse = {first / parse:.2f}")
print(f"kept parse, steady poll:  {steady:9.3f} ms   steady / full parse = {100 * steady / parse:.3f} % (target <= 1 %)")
print(f"  polling every 2 s costs {100 * steady / 2000:.4f} % of one core (target < 0.5 %)")
print(f"  read per steady poll:   {rows['BM_KeptParseSteadyPoll']['read_per_poll'] / 1024:9.1f} KiB")
PY
# The timings appended to the folder: measure memory on a fresh one.
make_game
"$bin/logmon_bench" --peak "$work/game/bins/log"
make_game
"$bin/logmon_bench" --peak-kept "$work/game/bins/log"
