#!/usr/bin/env bash
# The tovra-room program itself: HTTPS with a throw-away self-signed
# certificate (a verifying client gets a room answer, plain HTTP on that port
# gets none), the warning for plain HTTP on a non-loopback address, and a
# clean stop on SIGTERM and SIGINT.
#   server_scenarios.sh TOVRA_ROOM
set -euo pipefail
server="$1"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

"$server" --listen 127.0.0.1:0 --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" 2>"$work/tls.log" &
pids+=($!)
for _ in $(seq 1 50); do grep -q 'listening on' "$work/tls.log" && break; sleep 0.1; done
port="$(sed -n 's/.*listening on https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/tls.log")"
[ -n "$port" ] || { cat "$work/tls.log" >&2; exit 1; }
grep -q warning "$work/tls.log" && { echo "unexpected warning for TLS on loopback" >&2; exit 1; }

python3 - "$port" "$work/cert.pem" <<'PY'
import http.client, ssl, struct, sys
port, cafile = int(sys.argv[1]), sys.argv[2]
ctx = ssl.create_default_context(cafile=cafile)
body = b"TVW1" + struct.pack("<I", 1) + struct.pack("<I", 0) * 2 + struct.pack("<Q", 0) + struct.pack("<I", 0) \
    + struct.pack("<Q", 0) + struct.pack("<I", 0) + struct.pack("<I", 0) + struct.pack("<i", -1) + struct.pack("<Q", 0)
conn = http.client.HTTPSConnection("localhost", port, context=ctx, timeout=5)
conn.request("POST", "/api", body, {"Content-Type": "application/octet-stream"})
resp = conn.getresponse()
data = resp.read()
assert resp.status == 200, resp.status
assert data[:4] == b"TVW1" and struct.unpack("<I", data[4:8])[0] == 0, data[:40]
# The same port refuses to speak plain HTTP.
plain = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
try:
    plain.request("POST", "/api", body)
    r = plain.getresponse()
    sys.exit("plain HTTP was answered on the TLS port: %d" % r.status)
except (http.client.HTTPException, ConnectionError, OSError):
    pass
print("tls ok")
PY

"$server" --listen 0.0.0.0:0 2>"$work/plain.log" &
pids+=($!)
for _ in $(seq 1 50); do grep -q 'listening on' "$work/plain.log" && break; sleep 0.1; done
grep -q 'warning: serving plain HTTP on 0.0.0.0' "$work/plain.log" || { cat "$work/plain.log" >&2; exit 1; }
echo "warning ok"

for sig in TERM INT; do
  "$server" --listen 127.0.0.1:0 2>"$work/stop.log" &
  pid=$!
  for _ in $(seq 1 50); do grep -q 'listening on' "$work/stop.log" && break; sleep 0.1; done
  kill -s "$sig" "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] && grep -q 'tovra-room: stopped' "$work/stop.log" || { echo "SIG$sig: rc=$rc" >&2; cat "$work/stop.log" >&2; exit 1; }
done
echo "signals ok"
