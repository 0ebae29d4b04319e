#!/usr/bin/env bash
# Where one request's CPU goes in tovra-room: an instance under room_load's
# members at one level, sampled with perf while the level is measured, and
# the samples split by what they were doing. The kernel's share is split by
# system call (accept, read, write, close, epoll; what a call does inside
# the kernel counts for it), the instance's own by part (HTTP, event loop,
# rules and wire, store, log, allocator, copies).
#
#   bench/room/profile_request.sh                  memory store, 3000 members
#   STORE=redis MEMBERS=2000 bench/room/profile_request.sh
#
# Needs build/native (tovra-room, room_load), perf (apt-get install
# linux-perf) and, for STORE=redis, redis-server. Run it under
# `taskset -c 0,1` to see a two-core machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
STORE="${STORE:-memory}"
MEMBERS="${MEMBERS:-3000}"
JOIN_RATE="${JOIN_RATE:-250}"
SECONDS_SAMPLED="${SECONDS_SAMPLED:-8}"
command -v perf >/dev/null || { echo "perf is missing: apt-get install linux-perf" >&2; exit 2; }
source tests/room/room_processes.sh
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

store=memory
watch=""
if [ "$STORE" = redis ]; then
  rport="$(free_port)"
  redis-server --port "$rport" --bind 127.0.0.1 --unixsocket "$work/redis.sock" --unixsocketperm 700 \
    --save "" --appendonly no --dir "$work" --daemonize no >"$work/redis.log" 2>&1 &
  pids+=($!)
  watch="redis:$!,"
  wait_port "$rport"
  store="unix://$work/redis.sock"
fi
port="$(free_port)"
build/native/tovra-room --listen "127.0.0.1:$port" --store "$store" --threads 1 --max-connections 60000 \
  --max-connections-per-address 60000 --creates-per-minute 0 --failed-joins-per-minute 0 --max-rooms 100000 \
  2>"$work/room.log" &
pids+=($!)
room=$!
wait_port "$port"

# The members join, then the level is measured for longer than perf samples.
warm="$(awk -v m="$MEMBERS" -v j="$JOIN_RATE" 'BEGIN { printf "%d", m / j + 3 }')"
build/native/room_load "$port" "$MEMBERS" join_rate="$JOIN_RATE" warm_s=2 measure_s="$((SECONDS_SAMPLED + 4))" \
  stop_on_fail=0 cpu="${watch}room:$room" >"$work/load.out" 2>&1 &
gen=$!
sleep "$warm"
perf record -q -e cpu-clock -g -p "$room" -o "$work/perf.data" -- sleep "$SECONDS_SAMPLED" >/dev/null 2>&1
wait "$gen" || true
level="$(grep '^level=' "$work/load.out" | tail -1)"
echo "$STORE store, $MEMBERS members: $level"

# Kernel: inclusive per system call. User space: exclusive per symbol, by part.
perf report -i "$work/perf.data" --children --sort sym -g none --percent-limit 0 2>/dev/null |
  awk '$3 == "[k]" && $4 ~ /^(__x64_sys_|__sys_|ksys_)/ { sub(/%/, "", $1); print "sys", $1, $4 }' >"$work/sys.txt"
perf report -i "$work/perf.data" --no-children --sort dso,sym -g none --percent-limit 0 2>/dev/null |
  awk '/^ +[0-9.]+%/ { sub(/%/, "", $1); kind = $3; $2 = ""; $3 = ""; print "self", $1, kind, $0 }' >"$work/self.txt"
us="$(sed -n 's/.* us_room=\([0-9.]*\).*/\1/p' <<<"$level")"
awk -v us="${us:-0}" '
  function part(sym) {
    if (sym ~ /boost::beast/) return "HTTP parse and serialize (Beast)"
    if (sym ~ /Session|RoomHttpServer|SessionRegistry|AddressSlots|Admission|HttpWire|RouteFor/) return "HTTP server: sessions, admission, routing"
    if (sym ~ /AccessLog|vfprintf|_IO_|printf|strchrnul|__strlen/) return "access log"
    if (sym ~ /Redis|redis|BatchPart|Fill|Gather|StoredNumber|StateCache|StampBatch|sdscat|sds/) return "Redis store, pipeline and replies"
    if (sym ~ /MemoryRoomStore/) return "memory store"
    if (sym ~ /RoomService|Encode|Decode|RoomRecord|room_wire|Writer|Reader|SyncOrLeave|Dispatch|HandleBody|RoomResponse|StoredMember|RoomStore::|Answer|PutU|GetU/) return "rules, encoding, decoding"
    if (sym ~ /Response|Head|LoggablePath|RoomMetrics|WorkSlots|inet_|AddressKey/) return "HTTP server: sessions, admission, routing"
    if (sym ~ /epoll_wait|epoll_ctl|ioctl|__libc_|^ *accept|__close|libc_write|getpeername|pthread_mutex|clock_gettime|vdso/) return "libc: system call entries, locks, clocks"
    if (sym ~ /malloc|free|_int_|unlink_chunk|consolidate|operator new|operator delete|tcache|je_|sdallocx|arena_|extent_/) return "allocator"
    if (sym ~ /memmove|memcpy|memset|memcmp/) return "copies"
    if (sym ~ /boost::asio|epoll_reactor|scheduler|strand|awaitable|co_spawn/) return "event loop (Asio) and coroutines"
    if (sym ~ /Sp_counted|_M_release|shared_ptr|_Hash_bytes|std::/) return "C++ library (shared_ptr, hashing, strings)"
    return "other"
  }
  # A call shows under several wrappers (__x64_sys_sendto, __sys_sendto), or
  # only under the inner one (__sys_sendmsg, ksys_write): each counts once,
  # at its largest share.
  $1 == "sys" { name = $3; sub(/^(__x64_sys_|__sys_|ksys_)/, "", name)
    if (name == "accept4") name = "accept"
    if (name in call && call[name] >= $2) next
    delta = $2 - (name in call ? call[name] : 0)
    call[name] = $2
    if (name ~ /^(accept|accept4)$/) g = "accept"
    else if (name ~ /^(read|recvfrom|recvmsg|readv)$/) g = "read (recv)"
    else if (name ~ /^(write|sendto|sendmsg|writev)$/) g = "write (send)"
    else if (name == "close") g = "close"
    else if (name ~ /^epoll/) g = "epoll (wait and register)"
    else g = "other calls (" name ")"
    sys[g] += delta; systotal += delta; next }
  $1 == "self" { share = $2; kind = $3; $1 = $2 = $3 = ""; sym = $0
    if (kind == "[k]") { kernel += share; next }
    p = part(sym)
    if (p == "other" && ENVIRON["SHOW_OTHER"] != "") printf "9 0 other: %s %s\n", share, sym
    user[p] += share; usertotal += share }
  END {
    # A sort key before each line: the section, then the share, largest first.
    printf "0 0 per request %.1f us of the instance'\''s CPU (us_room); share of its samples:\n", us
    printf "1 0   kernel %.1f%%:\n", kernel
    for (g in sys) printf "2 %08.3f     %-42s %5.1f%%  %5.1f us\n", 1000 - sys[g], g, sys[g], us * sys[g] / 100
    rest = kernel - systotal
    if (rest < 0) rest = 0
    printf "3 0     %-42s %5.1f%%  %5.1f us\n", "outside system calls (interrupts, softirq)", rest, us * rest / 100
    printf "4 0   the instance itself %.1f%%:\n", usertotal
    for (g in user) printf "5 %08.3f     %-42s %5.1f%%  %5.1f us\n", 1000 - user[g], g, user[g], us * user[g] / 100
  }' "$work/sys.txt" "$work/self.txt" | sort -k1,1n -k2,2 | cut -d' ' -f3-
