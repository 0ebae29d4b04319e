#!/usr/bin/env bash
# Runs the WinHTTP adapter tests under Wine against the native tovra-room and
# the misbehaving test server, both on loopback ports chosen at start.
#   run_win32_tests.sh SOURCE_DIR TEST_EXE
set -euo pipefail
src="$1"
exe="$2"
server="$src/build/native/tovra-room"
[ -x "$server" ] || { echo "run_win32_tests: $server is missing; build the native preset first" >&2; exit 1; }
source "$src/tests/wine/wine_env.sh"

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --listen 127.0.0.1:0 2>"$work/room.log" &
pids+=($!)
python3 "$src/tests/room/misbehaving_server.py" >"$work/bad.port" &
pids+=($!)

for _ in $(seq 1 100); do
  grep -q 'listening on' "$work/room.log" 2>/dev/null && [ -s "$work/bad.port" ] && break
  sleep 0.1
done
room_port="$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/room.log")"
bad_port="$(head -n1 "$work/bad.port")"
[ -n "$room_port" ] && [ -n "$bad_port" ] || { echo "run_win32_tests: servers did not start" >&2; cat "$work/room.log" >&2; exit 1; }

export TOVRA_ROOM_PORT="$room_port" TOVRA_BAD_PORT="$bad_port"
WINEDEBUG=-all wine "$exe"
