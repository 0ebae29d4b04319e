#!/usr/bin/env bash
# Steady-state Sync throughput of tovra-room against nginx answering a fixed
# 200 body of the same size, both on loopback with one worker, a new
# connection per request, driven by the same wrk script. Also the server's
# resident memory per member beyond the states it stores.
#
#   bench/room/run_bench.sh            full run (200 rooms x 5 members, 8 s per side)
#   ROOMS=20 DURATION=1 bench/room/run_bench.sh   smoke run
#
# Needs build/native (tovra-room, room_bench_setup), wrk and nginx-light.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOMS="${ROOMS:-200}"
DURATION="${DURATION:-8}"
CONNECTIONS="${CONNECTIONS:-32}"
server=build/native/tovra-room
setup=build/native/room_bench_setup
for tool in wrk nginx; do command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "run_bench: $tool is missing" >&2; exit 1; }; done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

room_port="$(free_port)"
# The request log is part of the service; it goes to a file as in production.
"$server" --listen "127.0.0.1:$room_port" --threads 1 2>"$work/room.log" &
room_pid=$!
pids+=("$room_pid")
for _ in $(seq 1 50); do grep -q 'listening on' "$work/room.log" && break; sleep 0.1; done
rss_empty="$(rss_kb "$room_pid")"

"$setup" "$room_port" "$ROOMS" "$work/bodies.lua" >"$work/setup.txt"
# shellcheck disable=SC1090
source "$work/setup.txt"
rss_full="$(rss_kb "$room_pid")"

run_wrk() {  # URL -> RESULT line
  BODIES="$work/bodies.lua" EXPECT="$sync_response_bytes" timeout $((DURATION + 20)) \
    wrk -t1 -c"$CONNECTIONS" -d"${DURATION}s" --latency -s bench/room/sync.lua "$1" | grep '^RESULT'
}

room_result="$(run_wrk "http://127.0.0.1:$room_port/api")"

nginx_port="$(free_port)"
mkdir -p "$work/nginx"
body="$(head -c "$sync_response_bytes" /dev/zero | tr '\0' 'x')"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api { default_type application/octet-stream; return 200 "$body"; }
  }
}
CONF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
for _ in $(seq 1 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1',$nginx_port),0.2)" 2>/dev/null && break; sleep 0.1; done
nginx_result="$(run_wrk "http://127.0.0.1:$nginx_port/api")"

field() { sed -n "s/.*$2=\([^ ]*\).*/\1/p" <<<"$1"; }
room_rps="$(field "$room_result" rps)"
nginx_rps="$(field "$nginx_result" rps)"
echo "rooms=$ROOMS members=$members duration=${DURATION}s connections=$CONNECTIONS sync_response_bytes=$sync_response_bytes"
echo "tovra-room: $room_result"
echo "nginx:      $nginx_result"
awk -v r="$room_rps" -v n="$nginx_rps" 'BEGIN { printf "ratio tovra-room/nginx = %.2f (target >= 0.50)\n", r / n }'
awk -v e="$rss_empty" -v f="$rss_full" -v s="$stored_state_bytes" -v m="$members" 'BEGIN {
  printf "memory: rss empty %d KiB, with rooms %d KiB, stored states %.0f KiB, beyond states %.0f bytes/member\n",
    e, f, s / 1024, (f * 1024 - e * 1024 - s) / m }'
