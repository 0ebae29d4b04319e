#!/usr/bin/env bash
# Two tovra-room instances on one Redis behind nginx's TLS front
# (tests/room/nginx_front.conf.in, round-robin): the requests of one room
# alternate between the instances and see one room; killing one instance
# loses nothing, and a restarted or drained one hands over cleanly.
#   cluster_scenarios.sh TOVRA_ROOM
set -euo pipefail
server="$1"
here="$(cd "$(dirname "$0")" && pwd)"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
source "$here/room_processes.sh"


redis_port="$(free_port)"
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$work" --daemonize no \
  >"$work/redis.log" 2>&1 &
pids+=($!)
wait_port "$redis_port"

port_a="$(free_port)"
port_b="$(free_port)"
# Each start appends to NAME.log; it counts as started once its own
# "listening" line is there: a port that answers could be another program's,
# taken while the instance was down, and the instance then says why it stopped.
listening() { grep -c 'tovra-room: listening on' "$work/$1.log" 2>/dev/null || true; }
start_instance() {  # NAME PORT -> pid in $instance_pid
  local before
  before="$(listening "$1")"
  "$server" --listen "127.0.0.1:$2" --store "redis://127.0.0.1:$redis_port" --trust-proxy 2>>"$work/$1.log" &
  instance_pid=$!
  pids+=("$instance_pid")
  for _ in $(seq 1 100); do
    [ "$(listening "$1")" -gt "${before:-0}" ] && break
    kill -0 "$instance_pid" 2>/dev/null || { echo "instance $1 did not start on port $2:" >&2; tail -n 3 "$work/$1.log" >&2; exit 1; }
    sleep 0.05
  done
  wait_port "$2"
}
start_instance a "$port_a"
pid_a=$instance_pid
start_instance b "$port_b"
pid_b=$instance_pid

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
front="$(free_port)"
sed -e "s|@WORK@|$work|g" -e "s|@PORT_A@|$port_a|g" -e "s|@PORT_B@|$port_b|g" -e "s|@PORT_FRONT@|$front|g" \
  "$here/nginx_front.conf.in" >"$work/nginx.conf"
"$nginx_bin" -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/nginx-start.log" &
pids+=($!)
wait_port "$front"

served() { grep -c ' POST /api 200 cmd=3' "$work/$1.log" || true; }

# A failure shows what nginx and both instances said.
on_failure() {
  local f
  for f in nginx-error.log nginx-access.log a.log b.log; do
    [ -f "$work/$f" ] || continue
    echo "--- last lines of $f" >&2
    tail -n 25 "$work/$f" >&2
  done
}

# The room's own traffic, each request on a new TLS connection as the client makes them.
python3 - "$front" "$work" "$here" <<'PY' >"$work/client.fifo" &
import http.client, os, ssl, sys, time
front, work = int(sys.argv[1]), sys.argv[2]
sys.path.insert(0, sys.argv[3])
import tvw1
ctx = ssl.create_default_context(cafile=os.path.join(work, "cert.pem"))
https = lambda: http.client.HTTPSConnection("localhost", front, context=ctx, timeout=5)
def step(name):
    print(name, flush=True)
    while not os.path.exists(os.path.join(work, "go-" + name)):
        time.sleep(0.02)
members = {}
def send(who, command=3, state=None, action=(0, 0, b"", -1, 0)):
    m = members[who]
    status, r = tvw1.post(https, tvw1.request(command, m.get("code", b""), m.get("token", b""), m.get("revision", 0),
                                              state, action))
    assert status == 200, (who, status)
    assert r["status"] == 0, (who, r["message"])
    m.update(code=r["code"], token=r["token"], revision=r["revision"], self=r["self"])
    if "members" in r:
        m["members"] = {x["id"]: x for x in r["members"]}
    return r
members["a"] = {}
send("a", 1, state=(1001, b"alice"))
members["b"] = {"code": members["a"]["code"]}
send("b", 2, state=(1002, b"bob"))
a, b = members["a"]["self"], members["b"]["self"]
send("a", action=(1, 1, b, -1, 0))
send("b", action=(1, 1, a, -1, 0))
send("a", action=(2, 2, b, 4, 77))
r = send("b")
assert members["b"]["members"][b]["hintSlot"] == 4 and members["b"]["members"][b]["pairedWith"] == a, r
for _ in range(12):  # quiet Syncs, alternating instances: both agree nothing changed
    for who in "ab":
        assert "members" not in send(who), "an instance saw another revision"
step("killed")
for _ in range(10):
    for who in "ab":
        send(who)
rb = members["b"]["members"][b]
assert rb["hintId"] != 0 and rb["pairedWith"] == a and rb["state"]["playerName"] == b"bob"
step("drained")
print("rolling", flush=True)
# The instances are drained and restarted one after the other meanwhile;
# every request must be answered, then a few more after the last restart.
while not os.path.exists(os.path.join(work, "go-done")):
    for who in "ab":
        send(who)
    time.sleep(0.02)
for _ in range(10):
    for who in "ab":
        send(who)
print("client done", flush=True)
PY
client=$!
wait_line() { for _ in $(seq 1 200); do grep -qx "$1" "$work/client.fifo" && return 0; kill -0 "$client" 2>/dev/null || break; sleep 0.05; done; cat "$work/client.fifo" >&2; tail -n 20 "$work/nginx-error.log" >&2 2>/dev/null; return 1; }

wait_line killed
served_a="$(served a)"
served_b="$(served b)"
echo "round robin: instance a served $served_a Syncs, instance b $served_b"
[ "$served_a" -ge 8 ] && [ "$served_b" -ge 8 ] || { echo "the Syncs did not alternate" >&2; exit 1; }

kill -9 "$pid_a"
wait "$pid_a" 2>/dev/null || true
touch "$work/go-killed"
wait_line drained
after_kill_b="$(served b)"
[ "$after_kill_b" -ge $((served_b + 20)) ] || { echo "b did not take over: $after_kill_b" >&2; exit 1; }
echo "failover: with a killed, b served $((after_kill_b - served_b)) Syncs and the room was intact"

# A rolling restart: each instance in turn is drained (SIGTERM), started
# again, and the next one is stopped only once nginx sends to the restarted
# one again. nginx keeps an instance that refused a connection out for its
# fail_timeout, counted on a whole-second clock; stopping the other one inside
# that window leaves it no live upstream, and a fixed sleep cannot tell when
# the window has passed.
served_since() {  # NAME COUNT: waits until NAME has served more Syncs than COUNT
  for _ in $(seq 1 200); do
    [ "$(served "$1")" -gt "$2" ] && return 0
    kill -0 "$client" 2>/dev/null || break
    sleep 0.05
  done
  echo "nginx did not send to the restarted instance $1" >&2
  return 1
}
declare -A instance_port=([a]="$port_a" [b]="$port_b") instance_pid=([a]="$pid_a" [b]="$pid_b")
before="$(served a)"
start_instance a "$port_a"
instance_pid[a]=$instance_pid
touch "$work/go-drained"
wait_line rolling
served_since a "$before"
cycles="${ROLLING_CYCLES:-3}"
for cycle in $(seq 1 "$cycles"); do
  for name in b a; do
    kill -TERM "${instance_pid[$name]}"
    rc=0
    wait "${instance_pid[$name]}" || rc=$?
    [ "$rc" = 0 ] || { echo "$name did not stop cleanly: $rc" >&2; exit 1; }
    before="$(served "$name")"
    start_instance "$name" "${instance_port[$name]}"
    instance_pid[$name]=$instance_pid
    served_since "$name" "$before"
  done
done
touch "$work/go-done"
wait_line "client done"
wait "$client"
errors="$(grep -c '\[error\]' "$work/nginx-error.log" || true)"
echo "rolling restart: $cycles cycles of both instances, every request answered ($errors nginx errors logged)"
