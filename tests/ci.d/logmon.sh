#!/usr/bin/env bash
# Log monitor checks beyond ctest: bounded fuzzing of the worker's kept parse
# against a fresh parse, and a short run of the log poll benchmark on a small
# folder (its figures are printed, not judged here).
set -euo pipefail
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
build/fuzz/fuzz_log_append -max_total_time=20 -max_len=4096 "$corpus" 2>&1 | tail -n 1
bench/run_logmon_bench.sh 2
