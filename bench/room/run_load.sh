#!/usr/bin/env bash
# How many simulated members tovra-room holds with p99 <= 50 ms, no failed
# exchange, and every exchange started by the generator within 50 ms (p99) of
# when it was due (bench/room/room_load.cpp: clients that Sync every 750 ms
# with their own revision, change state, hint and pair), for the memory store with
# one instance, Redis with one, Redis with two behind nginx (redis2) and the
# same two instances with the generator balancing itself (redis2direct: each
# request goes to the other instance in turn, like nginx's round robin but
# without the proxy's CPU on this small machine); each beside
# nginx's fixed-answer rate on the same loopback (wrk, flat out). wrk and
# the generator run out of their one core before nginx does, and wrk's rate
# has no latency bound, so the most members any server could hold here is
# measured as the memory store's own capacity is: the generator against
# a server that does nothing but give every request the quiet answer the
# memory store gave it (quiet_server), at the same levels and bound. Then
# each configuration at twice
# its capacity, on a fresh configuration in each of OVERLOAD_RUNS runs (5):
# goodput against capacity, share of full lists, inactive rows.
# With two cores or more the memory instance runs on core 0 and the generator
# on core 1 (PIN=0: unpinned); the Redis configurations share the machine.
# Pinned to core 0 as well, the Redis configurations' CPU per request fell by
# 1-2 us, but two instances and Redis on one core collapsed at twice their
# capacity in four runs of five, where sharing the machine they hold.
# Each level line gives the CPU (in cores) the generator, every tovra-room,
# Redis and nginx used while it was measured, and the load average. Last,
# the CPU per request at the most members every store configuration held is
# measured again in JUDGE_ROUNDS rounds (5) of every configuration in turn,
# and each ratio to the memory store is judged on the median round (of
# those in which it and the memory store kept within the bounds); each
# round also runs a memory instance at half that level, for the part of
# redis2direct's ratio that its lighter load alone costs.
#
#   bench/room/run_load.sh             full run (several minutes)
#   SMOKE=1 bench/room/run_load.sh     a few seconds: tiny levels, figures not judged
#
# Builds tovra-room, room_load and quiet_server in build/native (BUILD=0: not);
# needs redis-server, nginx-light, wrk.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${SMOKE:-0}" = 1 ]; then
  LEVELS="${LEVELS:-40}" WARM="${WARM:-1}" MEASURE="${MEASURE:-2}" CONFIGS="${CONFIGS:-memory redis1 redis2 redis2direct}"
  OVERLOAD=0 FIXED_S=1 QUIET_MEMBERS="${QUIET_MEMBERS:-40}"
  JUDGE_ROUNDS="${JUDGE_ROUNDS:-1}" JUDGE_WARM="${JUDGE_WARM:-1}" JUDGE_MEASURE="${JUDGE_MEASURE:-2}"
fi
LEVELS="${LEVELS:-1000,2000,3000,4000,5000,6000,7000,8000,9000,10000}"
# Past the last level too, up to 2.4 times it, for every configuration and the
# stand-in alike: a faster machine holds more than the last level, and a
# capacity cut off there would be no capacity at all (nor its twice). Up to
# twice it the steps are a fifth of it, then one more: with a gap from
# 16,000 to 20,000 and the stand-in passing its top, the memory store's share
# of the most any server holds here was only bounded ("at most 0.80x"),
# never measured. Each configuration stops at its first failed level, so the
# extra levels cost only those that pass them.
if [ "${SMOKE:-0}" != 1 ]; then
  top="${LEVELS##*,}"
  for tenths in 12 14 16 18 20 24; do LEVELS+=",$((top * tenths / 10))"; done
fi
WARM="${WARM:-2}"
MEASURE="${MEASURE:-5}"
JOIN_RATE="${JOIN_RATE:-250}"
CONFIGS="${CONFIGS:-memory redis1 redis2 redis2direct}"
OVERLOAD="${OVERLOAD:-1}"
# Runs at twice the capacity, each on a fresh configuration.
OVERLOAD_RUNS="${OVERLOAD_RUNS:-5}"
FIXED_S="${FIXED_S:-5}"
# The judged CPU per request: each store configuration again at the judged
# level, once per round, one after another (below).
# Five: in three, one run's rounds spread from 1.45x to 1.57x about a goal of
# 1.5x, and the medians of three runs of the same server from 1.50x to 1.59x.
JUDGE_ROUNDS="${JUDGE_ROUNDS:-5}"
JUDGE_JOIN_RATE="${JUDGE_JOIN_RATE:-1000}"
JUDGE_WARM="${JUDGE_WARM:-6}"
JUDGE_MEASURE="${JUDGE_MEASURE:-8}"
PIN="${PIN:-1}"
[ "$(nproc)" -ge 2 ] || PIN=0
# No thread waits for Redis, so one per instance keeps its core busy.
REDIS_THREADS="${REDIS_THREADS:-1}"
# How the instances reach Redis on this machine: its Unix socket (unix), as
# a co-located deployment should, or loopback TCP (tcp).
REDIS_VIA="${REDIS_VIA:-unix}"
# Further tovra-room flags for every instance, e.g. ROOM_FLAGS="--shed-lag-ms 0".
ROOM_FLAGS="${ROOM_FLAGS:-}"
server=build/native/tovra-room
load=build/native/room_load
quiet=build/native/quiet_server
# Figures are only worth the commit they came from: the binaries are brought
# up to date with the sources first (BUILD=0 runs them as they are, e.g. a
# build of a change not committed yet), and the run says what it measured.
if [ "${BUILD:-1}" = 1 ]; then
  [ -f build/native/build.ninja ] || cmake --preset native >/dev/null
  if ! built="$(cmake --build build/native -j2 --target tovra-room room_load quiet_server 2>&1)"; then
    printf '%s\nrun_load: the build of tovra-room, room_load and quiet_server failed\n' "$built" >&2
    exit 1
  fi
  binaries="binaries built from"
else
  for bin in "$server" "$load" "$quiet"; do
    [ -x "$bin" ] || { echo "run_load: $bin is missing (cmake --preset native && cmake --build build/native)" >&2; exit 1; }
  done
  binaries="binaries as found (BUILD=0), sources at"
fi
echo "run_load: $binaries $(git describe --always --dirty 2>/dev/null || echo "no git")"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

source tests/room/room_processes.sh
# At twice a capacity of 16,000 members the generator holds up to 32,000
# connections at once, and nginx two for each request: a limit of 20,000
# descriptors failed thousands of connects in the generator at 2x, which
# looked like the server's failure. Root may lift the hard limit too.
ulimit -Hn 262144 2>/dev/null || true
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
nofile="$(ulimit -n)"
# Past capacity the members' exchanges wait in the kernel's queue of
# connections not accepted yet, which the kernel caps at net.core.somaxconn
# (4096 by default): at twice a capacity of 12,000 members it overflowed,
# the kernel dropped SYNs and members timed out. Raised where root may, for
# the run only; elsewhere the figure at 2x is the kernel's, and says so.
somaxconn=/proc/sys/net/core/somaxconn
somaxconn_was="$(cat "$somaxconn" 2>/dev/null || echo 0)"
if [ "$somaxconn_was" -lt 65535 ] && echo 65535 2>/dev/null >"$somaxconn"; then
  on_exit() { echo "$somaxconn_was" >"$somaxconn"; }
fi
backlog="$(cat "$somaxconn" 2>/dev/null || echo 0)"
[ "$backlog" -ge 65535 ] || echo "run_load: net.core.somaxconn is $backlog: at 2x the kernel may drop connections" >&2
# Where the limit stays (a container's), the generator counts what it could
# not send apart from the server's errors, and says so.

nginx_conf() {  # FILE PORT BODY... (the location block)
  local dir; dir="$(dirname "$1")"
  cat >"$1" <<CONF
worker_processes 1;
worker_rlimit_nofile $nofile;
pid $dir/nginx.pid;
error_log $dir/error.log;
# Every waiting connection taken at each wakeup, as tovra-room takes them.
events { worker_connections $(( nofile / 2 > 16384 ? nofile / 2 : 16384 )); multi_accept on; }
http {
  access_log off;
  # Bodies and answers stay in memory: a Join's 66 KB state and a 330 KB list
  # would otherwise go to temp files, which nginx's worker user cannot write
  # in our private folder (and a disk write per request is no loopback figure).
  client_body_buffer_size 128k;
  proxy_buffers 16 32k;
  proxy_max_temp_file_size 0;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  $3
  server {
    listen 127.0.0.1:$2 backlog=65535;
    location = /api { $4 }
  }
}
CONF
}
start_nginx() {  # NAME PORT UPSTREAMS LOCATION [CPU]
  mkdir -p "$work/$1"
  nginx_conf "$work/$1/nginx.conf" "$2" "$3" "$4"
  ${5:+taskset -c "$5"} "$nginx_bin" -p "$work/$1" -c "$work/$1/nginx.conf" -g 'daemon off;' &
  pids+=($!)
  wait_port "$2"
  # the worker, which does the work (the master only supervises)
  local worker; worker="$(pgrep -P "$!" | head -1)"
  watch+="nginx:${worker:-$!},"
}
start_room() {  # PORT STORE THREADS [CPU]
  # The generator is one address: lift the per-address limits meant for the internet.
  ${4:+taskset -c "$4"} "$server" --listen "127.0.0.1:$1" --store "$2" --threads "$3" --max-connections 60000 \
    --max-connections-per-address 60000 --creates-per-minute 0 --failed-joins-per-minute 0 --max-rooms 100000 \
    ${ROOM_FLAGS:-} 2>"$work/room-$1.log" &
  room_logs+=("$work/room-$1.log")
  pids+=($!)
  watch+="room$((${#pids[@]})):$!,"
  wait_port "$1"
}
gen_cpu=""
[ "$PIN" = 1 ] && gen_cpu=1
start_config() {  # CONFIG -> the port to load in $target, the processes to watch in $watch
  local store=memory threads=1 cpu=""
  watch="" room_logs=()
  [ "$1" = memory ] && [ "$PIN" = 1 ] && cpu=0
  if [ "$1" != memory ]; then
    threads="$REDIS_THREADS"
    rport="$(free_port)"
    redis-server --port "$rport" --bind 127.0.0.1 --unixsocket "$work/redis.sock" --unixsocketperm 700 \
      --save "" --appendonly no --dir "$work" --daemonize no >"$work/redis.log" 2>&1 &
    pids+=($!)
    redis_pid=$!
    watch+="redis:$!,"
    wait_port "$rport"
    store="redis://127.0.0.1:$rport"
    [ "$REDIS_VIA" = unix ] && store="unix://$work/redis.sock"
  fi
  local a; a="$(free_port)"
  start_room "$a" "$store" "$threads" "$cpu"
  target="$a"
  if [ "$1" = redis2direct ]; then
    local b; b="$(free_port)"
    start_room "$b" "$store" "$threads"
    target="$a,$b"
  elif [ "$1" = redis2 ]; then
    local b; b="$(free_port)"
    start_room "$b" "$store" "$threads"
    target="$(free_port)"
    start_nginx front "$target" "upstream rooms { server 127.0.0.1:$a; server 127.0.0.1:$b; }" \
      "proxy_pass http://rooms; proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;"
  fi
}

fixed_port="$(free_port)"
watch=""
start_nginx fixed "$fixed_port" "" "default_type application/octet-stream; return 200 \"$(head -c 147 /dev/zero | tr '\0' x)\";" \
  "${gen_cpu:+0}"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
nginx_worker="${watch#nginx:}" nginx_worker="${nginx_worker%,}"
nginx_ticks="$(ticks "$nginx_worker")"
fixed="$(timeout $((FIXED_S + 20)) ${gen_cpu:+taskset -c "$gen_cpu"} wrk -t1 -c64 -d"${FIXED_S}s" -s bench/room/fixed.lua "http://127.0.0.1:$fixed_port/api" | grep '^RESULT')"
nginx_ticks="$(( $(ticks "$nginx_worker") - nginx_ticks ))"
stop_all
fixed_rps="$(sed -n 's/.*rps=\([0-9.]*\).*/\1/p' <<<"$fixed")"
# What one fixed answer costs nginx, beside the us_room figures of tovra-room below.
fixed+=" $(awk -v t="$nginx_ticks" -v hz="$(getconf CLK_TCK)" -v r="$fixed_rps" -v s="$FIXED_S" \
  'BEGIN { printf "cpu_nginx=%.2f us_nginx=%.1f", t / hz / s, (r > 0 ? 1e6 * t / hz / (r * s) : 0) }')"
limit="$(awk -v r="$fixed_rps" 'BEGIN { printf "%d", r / 1.33 }')"
echo "the instances reach Redis over ${REDIS_VIA/unix/its Unix socket} (REDIS_VIA=unix or tcp)"
echo "nginx fixed answer: $fixed -> at most $limit members on this loopback (load average $(cut -d' ' -f1-3 /proc/loadavg))"

# Redis's own count of script calls and connections against the requests the
# instances logged: the round trips per request and whether connections are kept.
redis_trips() {  # CONFIG
  [ "$1" != memory ] || return 0
  local calls usec conns requests
  calls="$(redis-cli -p "$rport" INFO commandstats | tr -d '\r' | awk -F'[=,:]' '/^cmdstat_eval(sha)?:/ { c += $3 } END { print c + 0 }')"
  usec="$(redis-cli -p "$rport" INFO commandstats | tr -d '\r' | awk -F'[=,:]' '/^cmdstat_eval(sha)?:/ { u += $5 } END { print u + 0 }')"
  conns="$(redis-cli -p "$rport" INFO stats | tr -d '\r' | sed -n 's/^total_connections_received://p')"
  requests="$(cat "${room_logs[@]}" | grep -c ' POST /api ' || true)"
  awk -v c="$calls" -v u="$usec" -v n="$conns" -v r="$requests" -v name="$1" 'BEGIN {
    printf "%s redis: %d script calls for %d room requests = %.2f round trips per request, %.0f us of Redis per call, %d connections opened (redis-cli included)\n",
      name, c, r, (r > 0 ? c / r : 0), (c > 0 ? u / c : 0), n }'
}
field() { sed -n "s/.*[ ^]$2=\([^ ]*\).*/\1/p" <<<" $1"; }
# The CPU one request costs the servers (every tovra-room, Redis, nginx; not
# the generator), compared where every configuration carried the same members
# within its capacity. Per-request costs fall as the load rises (more
# requests share each wakeup and each write to Redis), so the comparison that
# sizes a server is the one at the most members every configuration held:
# that level is judged, and the lower ones are printed beside it.
request_cpu() {  # LEVEL-LINE -> "total room redis nginx" in us
  awk '{ room = 0; redis = 0; proxy = 0
    for (i = 1; i <= NF; i++) {
      split($i, kv, "=")
      if (kv[1] ~ /^us_room/) room += kv[2]
      else if (kv[1] == "us_redis") redis += kv[2]
      else if (kv[1] == "us_nginx") proxy += kv[2]
    }
    printf "%.1f %.1f %.1f %.1f", room + redis + proxy, room, redis, proxy }' <<<"$1"
}
highest_pass() {  # LEVEL-LINES -> the most members of a passed level, 0 when none passed
  local members
  members="$(grep '^level=pass' <<<"$1" | tail -1 | sed -n 's/.* members=\([0-9]*\).*/\1/p' || true)"
  echo "${members:-0}"
}
# The generator against a stand-in that does no work (bench/room/quiet_server.cpp:
# on tovra-room's own event loop, it reads each request whole and gives it
# the body in FILE). Every answer is quiet, so the generator never reads a
# full list here, and each request costs it less than against a room server.
# nginx stood in before, answering with a static file, but its latency grew
# with the load while its worker used half a core, so the bound it set moved
# from run to run (6,000 to 10,000 members) and could fall below what
# tovra-room itself held.
stand_in_capacity() {  # FILE -> the capacity in $stand_in, the level lines on stdout
  local port; port="$(free_port)"
  watch=""
  ${gen_cpu:+taskset -c 0} "$quiet" "$port" "$1" >/dev/null &
  pids+=($!)
  watch+="stand_in:$!,"
  wait_port "$port"
  local out
  out="$(${gen_cpu:+taskset -c "$gen_cpu"} "$load" "$port" "$LEVELS" join_rate="$JOIN_RATE" warm_s="$WARM" \
    measure_s="$MEASURE" cpu="${watch%,}" || true)"
  stop_all
  sed "s/^/  stand-in: /" <<<"$out"
  stand_in="$(highest_pass "$out")"
}
declare -A outs
for config in $CONFIGS; do
  start_config "$config"
  # The memory store's quiet answer, for the stand-in below.
  keep=""
  [ "$config" = memory ] && keep="quiet_body=$work/quiet.bin"
  out="$(${gen_cpu:+taskset -c "$gen_cpu"} "$load" "$target" "$LEVELS" join_rate="$JOIN_RATE" warm_s="$WARM" \
    measure_s="$MEASURE" cpu="${watch%,}" ${keep:+"$keep"} || true)"
  trips="$(redis_trips "$config")"
  stop_all
  sed "s/^/  $config: /" <<<"$out"
  [ -z "$trips" ] || echo "$trips"
  outs[$config]="$out"
  # No level passed: capacity 0, and the other configurations still run.
  capacity="$(highest_pass "$out")"
  echo "$config: capacity $capacity members with p99 <= 50 ms, sent on time and no errors ($limit beside nginx's rate)"
  if [ "$config" = memory ] && [ -s "$work/quiet.bin" ]; then
    stand_in_capacity "$work/quiet.bin"
    # A stand-in that passed its last level could have held more: the ratio is then at most the one printed.
    awk -v c="$capacity" -v n="$stand_in" -v top="${LEVELS##*,}" 'BEGIN {
      printf "memory store against the most any server could hold here: %d of %s%d members (the generator against a server that only answers quietly) = %s%.2fx (goal >= 0.8x)\n",
        c, (n == top ? "at least " : ""), n, (n == top ? "at most " : ""), (n > 0 ? c / n : 0) }'
  fi
  if [ "$OVERLOAD" = 1 ] && [ "$capacity" -gt 0 ]; then
    held=0 unoffered=0
    # Past capacity nearly every member's exchange waits in the server's line,
    # each on a descriptor of the generator's: enough processes that twice
    # the members fit their limits, with room for the rest.
    gen_processes=$(( (2 * capacity + nofile - 1025) / (nofile - 1024) ))
    for run in $(seq 1 "$OVERLOAD_RUNS"); do
      start_config "$config"
      over="$(${gen_cpu:+taskset -c "$gen_cpu"} "$load" "$target" "$capacity,$((capacity * 2))" join_rate="$JOIN_RATE" \
        warm_s="$WARM" measure_s="$MEASURE" stop_on_fail=0 processes="$gen_processes" cpu="${watch%,}" || true)"
      stop_all
      sed "s/^/  $config overload: /" <<<"$over"
      base="$(head -1 <<<"$over")"
      twice="$(tail -1 <<<"$over")"
      verdict="$(awk -v c="$(field "$base" ok_rps)" -v o="$(field "$twice" ok_rps)" -v f="$(field "$twice" full_fraction)" \
        -v i="$(field "$twice" inactive_seen)" -v s="$(field "$twice" steady_bytes)" -v n="$config" \
        -v e="$(field "$twice" errors)" -v b="$(field "$twice" shed)" -v k="$(field "$twice" error_kinds)" \
        -v run="$run" -v runs="$OVERLOAD_RUNS" -v late="$(field "$twice" start_late_p99_ms)" \
        -v unsent="$(field "$twice" unsent)" 'BEGIN {
        ok = c > 0 && o >= 0.8 * c && e == 0
        # A generator that cannot keep up sends later instead (room_load.cpp): then
        # the server had less than twice the requests, and the line says so.
        behind = (late > 50 ? sprintf(", the generator behind (its exchanges started %.0f ms late, p99: less than twice was sent)", late) : "")
        # Nor did the server see what the generator had no descriptor for.
        if (unsent > 0) behind = behind sprintf(", %d exchanges unsent (the generator out of descriptors)", unsent)
        # A server that failed under less than twice failed; one that coped
        # with less than twice has not shown that it holds at twice.
        verdict = (!ok ? "collapsed" : (behind != "" ? "not offered twice" : "held"))
        printf "%s at 2x (run %d of %d): goodput %.0f/s = %.0f%% of capacity (goal >= 80%%), %d errors%s (goal 0), %d answered busy, full lists %.1f%%, steady answer %d bytes, inactive rows seen %d%s: %s\n",
          n, run, runs, o, (c > 0 ? 100 * o / c : 0), e, (k != "" ? " (" k ")" : ""), b, 100 * f, s, i, behind, verdict }')"
      echo "$verdict"
      [[ "$verdict" == *": held" ]] && held=$((held + 1))
      [[ "$verdict" == *": not offered twice" ]] && unoffered=$((unoffered + 1))
    done
    echo "$config at 2x: held in $held of $OVERLOAD_RUNS runs (goal: every run)$( ((unoffered > 0)) &&
      echo "; in $unoffered the generator could not send twice, which shows nothing either way")"
  fi
done
# What Redis spends on one quiet Sync, the answer to almost every request:
# members that never change, so that once they have all joined and seen each
# other every request is the quiet question. The counters start after the
# joins and the first full lists. A quiet Sync is a plain HMGET, with a TIME
# when Redis's clock was not learned from a reply just before; the stamps
# owed go out in batches, a script call each. Redis's own
# CPU (its process, system calls included) per request is the figure that
# counts; commandstats says how it splits.
quiet_cost() {  # CONFIG
  local members="${QUIET_MEMBERS:-2000}"
  start_config "$1"
  ${gen_cpu:+taskset -c "$gen_cpu"} "$load" "$target" "$members" join_rate="$JOIN_RATE" warm_s="$WARM" \
    measure_s="$MEASURE" change_s=1e9 act_s=1e9 stop_on_fail=0 >"$work/quiet.out" 2>&1 &
  local gen=$!
  sleep "$(awk -v m="$members" -v j="$JOIN_RATE" -v w="$WARM" 'BEGIN { print m / j + w + 0.5 }')"
  redis-cli -p "$rport" CONFIG RESETSTAT >/dev/null
  local t0 r0 t1 r1
  t0="$(date +%s.%N)" r0="$(ticks "$redis_pid")"
  wait "$gen" || true
  t1="$(date +%s.%N)" r1="$(ticks "$redis_pid")"
  local stats line
  stats="$(redis-cli -p "$rport" INFO commandstats | tr -d '\r')"
  line="$(grep '^level=' "$work/quiet.out" | tail -1 || true)"
  stop_all
  # Nested calls count in commandstats too, and a script's time already
  # holds theirs. A script's one TIME comes off the TIME calls; its HMGETs
  # vary with the room and cannot be told from the quiet Sync's own, so
  # every HMGET counts on its own as well: the figure is an upper bound.
  awk -v n="$1" -v m="$members" -v f="$(field "$line" full_lists)" -v req="$(field "$line" requests)" \
    -v measure="$MEASURE" -v secs="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    -v ticks="$((r1 - r0))" -v hz="$(getconf CLK_TCK)" -F'[=,:]' '
    /^cmdstat_evalsha:/ { sc = $3; su = $5 }
    /^cmdstat_time:/ { tc = $3; tu = $5 }
    /^cmdstat_hmget:/ { hc = $3; hu = $5 }
    END {
      served = (measure > 0 ? req / measure : 0) * secs
      times = (tc > sc ? tc - sc : 0)
      plain = hu + (tc > 0 ? times * tu / tc : 0)
      printf "%s quiet Sync: %d steady members, %.0f requests in %.1f s (full lists %s): Redis spends at most %.1f us per request in its commands (goal <= 15): %.2f script calls at %.1f us, %.2f HMGET at %.1f us and %.2f TIME (commandstats); %.1f us of its process CPU, system calls included\n",
        n, m, served, secs, f, (served > 0 ? (su + plain) / served : 0), (served > 0 ? sc / served : 0),
        (sc > 0 ? su / sc : 0), (served > 0 ? hc / served : 0), (hc > 0 ? hu / hc : 0), (served > 0 ? times / served : 0),
        (served > 0 ? 1e6 * ticks / hz / served : 0) }' <<<"$stats"
}
for config in $CONFIGS; do
  [ "$config" = redis1 ] && quiet_cost "$config"
done

# The levels every store configuration passed, and the CPU per request at
# each. redis2 adds nginx's CPU to the same stores, and nginx alone holds it
# to fewer members: it is printed where it passed, not judged.
common=""
for level in ${LEVELS//,/ }; do
  all=1
  for config in $CONFIGS; do
    [ "$config" = redis2 ] && continue
    grep -q "^level=pass members=$level " <<<"${outs[$config]}" || all=0
  done
  [ "$all" = 1 ] && common="$common $level"
done
judged="${common##* }"
echo "server CPU per request, in this run, at the levels every store configuration passed (judged at ${judged:-none}):"
for level in $common; do
  memory_cpu=""
  for config in $CONFIGS; do
    line="$(grep "^level=pass members=$level " <<<"${outs[$config]}" || true)"
    [ -n "$line" ] || continue
    read -r total room redis proxy <<<"$(request_cpu "$line")"
    [ "$config" = memory ] && memory_cpu="$total"
    awk -v n="$config" -v m="$level" -v t="$total" -v r="$room" -v d="$redis" -v x="$proxy" -v base="$memory_cpu" -v rounds="$JUDGE_ROUNDS" \
      -v judged="$([ "$level" = "$judged" ] && [ "$config" != redis2 ] && echo 1 || echo 0)" 'BEGIN {
      printf "  %s at %d members: %.1f us per request (tovra-room %.1f, Redis %.1f, nginx %.1f)", n, m, t, r, d, x
      if (base > 0 && n != "memory") printf " = %.2fx the memory store%s", t / base, (!judged ? "" : rounds > 0 ? " (judged below, in rounds)" : " (goal <= 1.5x)")
      printf "\n" }'
  done
done
# Two instances each carry half the load, and per-request costs fall as the
# load rises whatever the store: the part of redis2direct's ratio that the
# split alone costs is what one memory instance pays at half the level.
half=$((${judged:-0} / 2))
if [[ " $CONFIGS " == *" redis2direct "* ]] && [ "$half" -gt 0 ] && [ "$JUDGE_ROUNDS" -eq 0 ]; then
  whole_line="$(grep "^level=pass members=$judged " <<<"${outs[memory]:-}" || true)"
  half_line="$(grep "^level=pass members=$half " <<<"${outs[memory]:-}" || true)"
  split_line="$(grep "^level=pass members=$judged " <<<"${outs[redis2direct]}" || true)"
  if [ -n "$whole_line" ] && [ -n "$half_line" ] && [ -n "$split_line" ]; then
    read -r whole _ <<<"$(request_cpu "$whole_line")"
    read -r halved _ <<<"$(request_cpu "$half_line")"
    read -r split _ <<<"$(request_cpu "$split_line")"
    awk -v j="$judged" -v h="$half" -v w="$whole" -v a="$halved" -v s="$split" 'BEGIN {
      printf "  the split alone: one memory instance at %d members (each redis2direct instance'"'"'s share) costs %.1f us per request, %.2fx its cost at %d; redis2direct at %d against it: %.2fx\n",
        h, a, (w > 0 ? a / w : 0), j, j, (a > 0 ? s / a : 0) }'
  fi
fi

# The ramps above run one configuration after another, tens of minutes apart
# in a full run, and a shared machine's speed drifts by a fifth or more in
# that time: one run's ramps put two instances at 74 us a request at 7,000
# members, where single runs of the same build there, hours later, cost
# 53-62 while the memory store's stayed at 40.
# So the judged ratio comes from rounds at the judged level, each running
# every store configuration once, from a fresh start, minute after minute,
# the order turning by one each round, and each round's ratio against that
# round's memory store. The median round is the verdict.
judged_configs=()
for config in $CONFIGS; do [ "$config" = redis2 ] || judged_configs+=("$config"); done
# The split alone, in the same rounds: a memory instance at half the judged level.
entries=("${judged_configs[@]}")
[[ " ${judged_configs[*]} " == *" redis2direct "* ]] && [ "$half" -gt 0 ] && entries+=("memory@$half")
ratio_of() { awk -v t="$1" -v b="$2" 'BEGIN { if (b > 0 && t > 0) printf "%.2f ", t / b }'; }
# A round's ratio counts only where both of its servers kept within the
# bounds: the judged level is the weakest configuration's capacity, and a
# round in which the machine ran slower pushed it past that into the dearer
# state of a long line (docs/room-server.md), which is the 2x runs' question, not a
# cost per request at a load it serves (one run's last three rounds: one
# instance at 56-66 us with p99 78-176 ms, after 41-46 us within the bounds).
declare -A ratios left_out
judge_ratio() {  # NAME ENTRY BASE-ENTRY: NAME's ratio of this round, or one more left out
  if [ "${round_pass[$2]:-0}" = 1 ] && [ "${round_pass[$3]:-0}" = 1 ]; then
    ratios[$1]+="$(ratio_of "${round_cpu[$2]}" "${round_cpu[$3]}")"
  else
    left_out[$1]=$((${left_out[$1]:-0} + 1))
  fi
}
left_note() {  # NAME -> how many of its rounds were left out, if any
  local n="${left_out[$1]:-0}"
  [ "$n" -gt 0 ] && printf "; %d round%s left out, with a server outside the bounds" "$n" "$( ((n > 1)) && echo s)"
  true
}
median_of() {  # VALUES -> "median lowest highest count", nothing when none
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ r[NR] = $1 }
    END { if (NR > 0) printf "%.2f %.2f %.2f %d", (NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2), r[1], r[NR], NR }'
}
if [ -n "$judged" ] && [ "$JUDGE_ROUNDS" -gt 0 ] && [[ " ${judged_configs[*]} " == *" memory "* ]] &&
  [ "${#judged_configs[@]}" -gt 1 ]; then
  echo "server CPU per request at $judged members, in $JUDGE_ROUNDS round$( ((JUDGE_ROUNDS > 1)) && echo s) of every store configuration in turn (joins at $JUDGE_JOIN_RATE a second, then ${JUDGE_WARM} s, then ${JUDGE_MEASURE} s measured):"
  n="${#entries[@]}"
  for round in $(seq 1 "$JUDGE_ROUNDS"); do
    declare -A round_cpu=() round_pass=()
    report=""
    for k in $(seq 0 $((n - 1))); do
      entry="${entries[$(((round - 1 + k) % n))]}"
      config="${entry%@*}" members="$judged"
      [ "$entry" != "$config" ] && members="${entry#*@}"
      start_config "$config"
      line="$(${gen_cpu:+taskset -c "$gen_cpu"} "$load" "$target" "$members" join_rate="$JUDGE_JOIN_RATE" \
        warm_s="$JUDGE_WARM" measure_s="$JUDGE_MEASURE" stop_on_fail=0 cpu="${watch%,}" | grep '^level=' | tail -1 || true)"
      stop_all
      read -r total room redis _ <<<"$(request_cpu "$line")"
      round_cpu[$entry]="$total"
      round_pass[$entry]="$([ "$(field "$line" level)" = pass ] && echo 1 || echo 0)"
      label="$config"
      [ "$entry" != "$config" ] && label="$config at $members members"
      report+="$(awk -v n="$label" -v t="$total" -v r="$room" -v d="$redis" -v l="$(field "$line" level)" \
        -v p="$(field "$line" p99_ms)" 'BEGIN {
        if (l == "") printf "; %s: no figures (the generator failed)", n
        else printf "; %s: %.1f us (tovra-room %.1f, Redis %.1f; p99 %s ms, %s)", n, t, r, d, p, (l == "pass" ? "within the bounds" : "outside the bounds") }')"
    done
    for config in "${judged_configs[@]}"; do
      [ "$config" = memory ] || judge_ratio "$config" "$config" memory
    done
    if [ -n "${round_cpu[memory@$half]:-}" ]; then
      judge_ratio halved "memory@$half" memory
      judge_ratio beyond redis2direct "memory@$half"
    fi
    echo "  round $round: ${report#; }"
  done
  for config in "${judged_configs[@]}"; do
    [ "$config" = memory ] && continue
    read -r med lo hi count <<<"$(median_of "${ratios[$config]:-}")"
    if [ -z "${count:-}" ]; then
      echo "  $config at $judged members: no round measured it with it and the memory store within the bounds"
      continue
    fi
    printf "  %s at %d members: %.2fx the memory store, the median of %d round%s (%.2f-%.2fx)%s (goal <= 1.5x)\n" \
      "$config" "$judged" "$med" "$count" "$( ((count > 1)) && echo s)" "$lo" "$hi" "$(left_note "$config")"
  done
  read -r med lo hi count <<<"$(median_of "${ratios[halved]:-}")"
  read -r bmed blo bhi bcount <<<"$(median_of "${ratios[beyond]:-}")"
  if [ -n "${count:-}" ] && [ -n "${bmed:-}" ]; then
    printf "  the split alone: one memory instance at %d members (each redis2direct instance's share) costs %.2fx its cost at %d (%.2f-%.2fx, the median of %d round%s%s); redis2direct against it: %.2fx (%.2f-%.2fx, the median of %d round%s%s)\n" \
      "$half" "$med" "$judged" "$lo" "$hi" "$count" "$( ((count > 1)) && echo s)" "$(left_note halved)" \
      "$bmed" "$blo" "$bhi" "$bcount" "$( ((bcount > 1)) && echo s)" "$(left_note beyond)"
  fi
fi
