#!/usr/bin/env bash
# The operators' package as an operator gets it: tools/package_server.sh
# builds out/tovra-room_<version>_amd64.deb; dpkg installs it into this
# machine; the packaged config passes --check and a broken one fails it with
# its line; systemd-analyze accepts both units; the installed binary serves a
# Create and a Sync on the packaged config and stops cleanly on SIGTERM;
# dpkg -r leaves only the operator's config (a conffile, kept until a purge,
# as Debian keeps them) and dpkg -P leaves nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
work="$(mktemp -d)"
server=""
conf=/etc/tovra-room/tovra-room.conf

sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' tovra-room 2>/dev/null | grep -q installed; then
    "${sudo_cmd[@]}" dpkg -P tovra-room >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "server package: $*" >&2
  [ -f "$work/server.log" ] && tail -n 20 "$work/server.log" >&2
  exit 1
}

made="$(tools/package_server.sh)"
echo "$made"
deb="$(sed -n 's/^package_server: wrote \(.*\.deb\) .*/\1/p' <<<"$made")"
[ -f "$deb" ] || fail "tools/package_server.sh named no package"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}' >"$work/files"

if dpkg-query -W -f='${Status}' tovra-room 2>/dev/null | grep -q "install ok installed"; then
  echo "server package: replacing the tovra-room already installed here (purged afterwards)"
fi
"${sudo_cmd[@]}" dpkg -i "$deb" >/dev/null || fail "dpkg -i refused the package"
while read -r f; do [ -e "$f" ] || fail "$f is not installed"; done <"$work/files"

# The kernel queue the server asks for, which its start-up warning points to.
grep -qx 'net.core.somaxconn = 65535' /usr/lib/sysctl.d/60-tovra-room.conf ||
  fail "/usr/lib/sysctl.d/60-tovra-room.conf does not set net.core.somaxconn to 65535"

# The packaged config as shipped, then one with a misspelt setting.
/usr/bin/tovra-room --config "$conf" --check 2>"$work/check.log" || fail "--check refused the packaged config: $(cat "$work/check.log")"
cat "$work/check.log"
{ cat "$conf"; echo "max-room = 10"; } >"$work/broken.conf"
set +e
/usr/bin/tovra-room --config "$work/broken.conf" --check 2>"$work/check.log"
rc=$?
set -e
[ "$rc" = 1 ] || fail "--check of a broken config exited $rc, not 1"
lines="$(wc -l <"$work/broken.conf")"
grep -q "broken.conf:$lines: unknown setting max-room" "$work/check.log" ||
  fail "--check did not name the broken line: $(cat "$work/check.log")"

if command -v systemd-analyze >/dev/null; then
  # A template is verified through an instance of it.
  mkdir "$work/units"
  cp /lib/systemd/system/tovra-room.service "$work/units/"
  cp /lib/systemd/system/tovra-room@.service "$work/units/tovra-room@8731.service"
  # verify exits 0 on a misspelt key or a bad value ("…, ignoring."), so any
  # word about our own units fails the check too.
  for unit in "$work/units/"*.service; do
    if ! systemd-analyze verify "$unit" 2>"$work/verify.log" || grep -q 'tovra-room' "$work/verify.log"; then
      fail "systemd-analyze verify $(basename "$unit"): $(cat "$work/verify.log")"
    fi
  done
  echo "server package: systemd-analyze verify accepts tovra-room.service and tovra-room@.service"
else
  echo "server package: systemd-analyze is not installed; units not verified"
fi

# The shipped examples, as the manual tells an operator to use them: Redis
# with the snippet included (on a socket of its own) must keep an append-only
# file and refuse to evict; nginx must take the site, its certificate paths
# pointed at a throwaway one.
printf 'port 0\nunixsocket %s/redis.sock\ndir %s\ninclude /usr/share/tovra-room/redis.conf\n' "$work" "$work" >"$work/redis.conf"
redis-server "$work/redis.conf" --daemonize yes --pidfile "$work/redis.pid" --logfile "$work/redis.log" >/dev/null
for _ in $(seq 1 100); do [ -S "$work/redis.sock" ] && break; sleep 0.05; done
policy="$(redis-cli -s "$work/redis.sock" config get maxmemory-policy | tail -n 1)"
aof="$(redis-cli -s "$work/redis.sock" config get appendonly | tail -n 1)"
redis-cli -s "$work/redis.sock" shutdown nosave >/dev/null 2>&1 || true
[ "$policy" = noeviction ] && [ "$aof" = yes ] ||
  fail "Redis with /usr/share/tovra-room/redis.conf has maxmemory-policy '$policy', appendonly '$aof': $(tail -n 3 "$work/redis.log")"
echo "server package: Redis with the packaged snippet: appendonly yes, maxmemory-policy noeviction"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
sed -e "s|/etc/letsencrypt/live/rooms.example.net/fullchain.pem|$work/cert.pem|" \
  -e "s|/etc/letsencrypt/live/rooms.example.net/privkey.pem|$work/key.pem|" \
  /usr/share/tovra-room/nginx-site.conf >"$work/site.conf"
cat >"$work/nginx.conf" <<NGINX
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events {}
http {
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  include $work/site.conf;
}
NGINX
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
"$nginx_bin" -t -q -c "$work/nginx.conf" -p "$work" 2>"$work/nginx-t.log" ||
  fail "nginx -t refused /usr/share/tovra-room/nginx-site.conf: $(cat "$work/nginx-t.log")"
echo "server package: nginx -t accepts the packaged site"

# The packaged settings on free loopback ports (the packaged ones may be taken
# on a developer's machine), the way the template unit moves them.
/usr/bin/tovra-room --config "$conf" --listen 127.0.0.1:0 --admin-listen 0 2>"$work/server.log" &
server=$!
port="" admin=""
for _ in $(seq 1 100); do
  port="$(sed -n 's|^tovra-room: listening on http://127.0.0.1:\([0-9]*\)/api.*|\1|p' "$work/server.log")"
  admin="$(sed -n 's|^tovra-room: /healthz and /metrics on http://127.0.0.1:\([0-9]*\)$|\1|p' "$work/server.log")"
  [ -n "$port" ] && [ -n "$admin" ] && break
  kill -0 "$server" 2>/dev/null || fail "the installed tovra-room did not start"
  sleep 0.05
done
[ -n "$port" ] && [ -n "$admin" ] || fail "the installed tovra-room named no ports"
python3 - "$port" "$admin" "$root/tests/room" <<'PY' || fail "a Create and a Sync were not answered as they should be"
import http.client, sys
port, admin = int(sys.argv[1]), int(sys.argv[2])
sys.path.insert(0, sys.argv[3])
import tvw1
status, created = tvw1.post(tvw1.plain(port), tvw1.request(1, state=(4242, b"operator")))
assert status == 200 and created["status"] == 0, (status, created)
status, synced = tvw1.post(tvw1.plain(port), tvw1.request(3, created["code"], created["token"], 0))
assert status == 200 and synced["status"] == 0, (status, synced)
names = [m["state"]["playerName"] for m in synced["members"]]
assert names == [b"operator"], names
health = http.client.HTTPConnection("127.0.0.1", admin, timeout=5)
health.request("GET", "/healthz")
assert health.getresponse().status == 200
print("server package: the installed tovra-room created room %s and answered its Sync" % created["code"].decode())
PY
kill -TERM "$server"
set +e
wait "$server"
rc=$?
set -e
server=""
[ "$rc" = 0 ] || fail "the installed tovra-room exited $rc on SIGTERM"
grep -q '^tovra-room: stopped$' "$work/server.log" || fail "no clean stop"

"${sudo_cmd[@]}" dpkg -r tovra-room >/dev/null || fail "dpkg -r failed"
while read -r f; do
  if [ "$f" = "$conf" ]; then
    [ -e "$f" ] || fail "dpkg -r removed the operator's config; Debian keeps conffiles until a purge"
  elif [ -e "$f" ]; then
    fail "dpkg -r left $f behind"
  fi
done <"$work/files"
"${sudo_cmd[@]}" dpkg -P tovra-room >/dev/null || fail "dpkg -P failed"
while read -r f; do [ ! -e "$f" ] || fail "dpkg -P left $f behind"; done <"$work/files"
for d in /etc/tovra-room /usr/share/tovra-room /usr/share/doc/tovra-room; do
  [ ! -e "$d" ] || fail "dpkg -P left $d behind"
done
echo "server package: dpkg -r kept only $conf, dpkg -P left nothing"
