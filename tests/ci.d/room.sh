#!/usr/bin/env bash
# Room sync checks beyond ctest: bounded fuzzing of both decoders and a
# few-second smoke run of the load generator against each store and two
# instances behind nginx (its figures are not judged here).
set -euo pipefail
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/response" "$corpus/request"
build/fuzz/fuzz_room_response -max_total_time=15 -max_len=70000 "$corpus/response" 2>&1 | tail -n 1
build/fuzz/fuzz_room_request -max_total_time=15 -max_len=70000 "$corpus/request" 2>&1 | tail -n 1
SMOKE=1 bench/room/run_load.sh
