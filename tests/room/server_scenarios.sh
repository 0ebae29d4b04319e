#!/usr/bin/env bash
# The tovra-room program itself: HTTPS with a throw-away self-signed
# certificate (a verifying client gets a room answer, plain HTTP on that port
# gets none), the TLS 1.2 cipher policy, a certificate reload on SIGHUP that
# keeps the rooms, the warning for plain HTTP on a non-loopback address, and
# a clean stop on SIGTERM and SIGINT.
#   server_scenarios.sh TOVRA_ROOM
set -euo pipefail
server="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/room_processes.sh"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

"$server" --listen 127.0.0.1:0 --tls-cert "$work/cert.pem" --tls-key "$work/key.pem" 2>"$work/tls.log" &
pids+=($!)
for _ in $(seq 1 50); do grep -q 'listening on' "$work/tls.log" && break; sleep 0.1; done
port="$(sed -n 's/.*listening on https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/tls.log")"
[ -n "$port" ] || { cat "$work/tls.log" >&2; exit 1; }
grep -v 'net.core.somaxconn' "$work/tls.log" | grep -q warning &&
  { echo "unexpected warning for TLS on loopback" >&2; exit 1; }
# The kernel's cap on connections waiting to be accepted is the machine's:
# below what the server asks for, an operator must hear of it.
somaxconn="$(cat /proc/sys/net/core/somaxconn)"
if [ "$somaxconn" -lt 65535 ]; then
  grep -q "warning: the kernel holds only $somaxconn connections waiting" "$work/tls.log" ||
    { echo "no warning for net.core.somaxconn $somaxconn" >&2; cat "$work/tls.log" >&2; exit 1; }
elif grep -q 'net.core.somaxconn' "$work/tls.log"; then
  echo "a warning for net.core.somaxconn $somaxconn" >&2
  exit 1
fi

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

# TLS 1.2 only with ECDHE and AEAD; TLS 1.3 as OpenSSL has it.
python3 - "$port" "$work/cert.pem" <<'PY'
import socket, ssl, sys
port, cafile = int(sys.argv[1]), sys.argv[2]
class CannotOffer(Exception):
    pass
def handshake(ciphers=None, tls13=False):
    ctx = ssl.create_default_context(cafile=cafile)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_3 if tls13 else ssl.TLSVersion.TLSv1_2
    if not tls13:
        ctx.maximum_version = ssl.TLSVersion.TLSv1_2
        try:
            ctx.set_ciphers(ciphers + ":@SECLEVEL=0")
        except ssl.SSLError:
            # Some OpenSSL builds (Debian's 3.0.19, for one) no longer offer
            # finite-field DHE at all: such a client cannot ask for it.
            raise CannotOffer(ciphers)
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
            with ctx.wrap_socket(raw, server_hostname="localhost") as tls:
                return tls.cipher()[0]
    except (ssl.SSLError, ConnectionError, OSError):
        return None
cases = [("ECDHE-RSA-AES128-GCM-SHA256", True), ("ECDHE-RSA-CHACHA20-POLY1305", True),
         ("AES128-GCM-SHA256", False), ("ECDHE-RSA-AES128-SHA", False), ("AES256-SHA256", False),
         ("DHE-RSA-AES128-GCM-SHA256", False)]
for cipher, accepted in cases:
    try:
        got = handshake(cipher)
    except CannotOffer:
        # A cipher the server must accept has to be offered; one it must
        # refuse cannot be put to it by this client, so it is only reported.
        assert not accepted, ("this client cannot offer", cipher)
        print("not checked: this client's OpenSSL cannot offer %s" % cipher)
        continue
    assert (got is not None) == accepted, (cipher, got)
assert handshake(tls13=True) is not None
print("cipher policy ok")
PY
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
pids=()

# SIGHUP loads renewed certificate files for new connections; rooms stay, and
# files that do not load leave the old certificate in use.
cp "$work/cert.pem" "$work/live-cert.pem"
cp "$work/key.pem" "$work/live-key.pem"
"$server" --listen 127.0.0.1:0 --tls-cert "$work/live-cert.pem" --tls-key "$work/live-key.pem" 2>"$work/hup.log" &
pids+=($!)
for _ in $(seq 1 50); do grep -q 'listening on' "$work/hup.log" && break; sleep 0.1; done
port="$(sed -n 's/.*listening on https:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/hup.log")"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$work/key2.pem" -out "$work/cert2.pem" 2>/dev/null
cat "$work/cert.pem" "$work/cert2.pem" >"$work/both.pem"
python3 - "$port" "$work" "${pids[0]}" "$here" <<'PY'
import http.client, os, shutil, signal, socket, ssl, sys, time
port, work, pid = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
sys.path.insert(0, sys.argv[4])
import tvw1
ctx = ssl.create_default_context(cafile=os.path.join(work, "both.pem"))
https = lambda: http.client.HTTPSConnection("localhost", port, context=ctx, timeout=5)
def served_cert():
    with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
        with ctx.wrap_socket(raw, server_hostname="localhost") as tls:
            return tls.getpeercert(binary_form=True)
def der(name):
    return ssl.PEM_cert_to_DER_cert(open(os.path.join(work, name)).read())
def wait_log(text):
    for _ in range(50):
        if text in open(os.path.join(work, "hup.log")).read():
            return
        time.sleep(0.1)
    sys.exit("no log line: " + text)
def synced(room):
    status, r = tvw1.post(https, tvw1.request(3, room["code"], room["token"], room["revision"]))
    return status == 200 and r["status"] == 0
_, room = tvw1.post(https, tvw1.request(1, state=(1, b"a")))
assert room["status"] == 0, room["message"]
assert served_cert() == der("cert.pem")
shutil.copy(os.path.join(work, "cert2.pem"), os.path.join(work, "live-cert.pem"))
shutil.copy(os.path.join(work, "key2.pem"), os.path.join(work, "live-key.pem"))
os.kill(pid, signal.SIGHUP)
wait_log("certificate reloaded")
assert served_cert() == der("cert2.pem"), "the renewed certificate is served"
assert synced(room), "the room outlives the reload"
open(os.path.join(work, "live-cert.pem"), "w").write("not a certificate\n")
os.kill(pid, signal.SIGHUP)
wait_log("certificate not reloaded")
assert served_cert() == der("cert2.pem"), "a broken renewal keeps the working certificate"
assert synced(room)
print("reload ok")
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
