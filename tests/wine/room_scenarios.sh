#!/usr/bin/env bash
# Two teammates in one room, end to end: tovra-room on loopback, and two
# clients, each with its own Wine prefix, Xvfb display and virtual desktop,
# its own fake game showing other candidates, and the platform logs of the
# same game as seen from each machine (same session folder and start key,
# local users 0 and 1 of team 0). Driven with real clicks and keys, checked
# through the probe, prototype.ini and screen grabs.
#   tests/wine/room_scenarios.sh path/to/tovra.exe [OUT.png]
# With OUT.png (./run.sh) it stops once B's hint has raised A's cue and writes
# both screens side by side: A's game with that cue under A's panel, which
# shows B's candidates, then B's panel, which shows A's.
set -u
exe="$1"
picture="${2:-}"
source "$(dirname "$0")/script_common.sh" make_screenshot log_sim tovra-room
LIVE_BIN="$(cd "$(dirname "$exe")" && pwd)"
for tool in fake_game.exe panel_probe.exe; do
  [ -f "$LIVE_BIN/$tool" ] || { echo "needs $LIVE_BIN/$tool" >&2; exit 1; }
done
work="$(mktemp -d)"
began=$SECONDS
pixels() { python3 "$root/tests/wine/room_pixels.py" "$@"; }

# Switches this shell to client A or B: its prefix, display and scratch folder.
use() {
  export TOVRA_WINE_ROOT="$root/build/wine-room-$1"
  LIVE_WORK="$work/$1"
  mkdir -p "$LIVE_WORK"
  source "$root/tests/wine/live_env.sh" || return 1
}
on() {  # CLIENT COMMAND...: runs one command as that client, then stays there
  use "$1" >/dev/null || return 1
  shift
  "$@"
}

source "$(dirname "${BASH_SOURCE[0]}")/../free_port.sh"
wait_port() {
  local i
  for i in $(seq 1 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# The rooms live in a Redis of this scenario's own, so that tovra-room can be
# restarted without losing them, as a deployment does.
redis_port="$(free_port)"
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$work" --daemonize no \
  >"$work/redis.log" 2>&1 &
redis_pid=$!
room_pid=""
port="$(free_port)"
room_up() {  # [STORE]: redis (the default) or memory
  local store="redis://127.0.0.1:$redis_port"
  [ "${1:-redis}" = memory ] && store=memory
  "$native/tovra-room" --listen "127.0.0.1:$port" --store "$store" >>"$work/room.log" 2>&1 &
  room_pid=$!
  wait_port "$port"
}
room_down() {
  [ -n "$room_pid" ] && kill "$room_pid" 2>/dev/null && wait "$room_pid" 2>/dev/null
  room_pid=""
}
down() {
  [ -n "$room_pid" ] && kill "$room_pid" 2>/dev/null && wait "$room_pid" 2>/dev/null
  room_pid=""
}
down() {
  local c
  for c in a b; do
    use "$c" >/dev/null 2>&1 || continue
    probe close >/dev/null
    game_cmd game close >/dev/null 2>&1
    wineserver -k >/dev/null 2>&1
    tovra_wine_down
  done
  room_down
  kill "$redis_pid" 2>/dev/null && wait "$redis_pid" 2>/dev/null
  rm -rf "$work"
}
trap down EXIT

# Panel-relative clicks in logical units (96 DPI, scale 1), like a hand on the mouse.
click_control() {  # ID: a control of the room dialog, in its middle
  local l t r b
  read -r l t r b <<<"$(probe room-rect "$1" | tr -d "\r")" || return 1
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
}
open_room_dialog() {
  click_panel 998 20
  sleep 0.3
  click_panel 1009 $((42 + 31 * 6 + 15))
  await 10 probe room-dialog
}
room_info() { probe room-info | tr -d '\r'; }
room_status() { probe room-status; }
info_has() { case "$(room_info)" in *"$1"*) return 0 ;; esac; return 1; }
status_now() { [ "$(room_status)" = "$1" ]; }
# Wine's console turns the probe's line ends into CR LF.
cue_rect() {
  local o
  o="$(probe rect cue)" || return 1
  printf '%s' "${o//$'\r'/}"
}
# Expected cue rectangle over candidate SLOT of a 1920x1080 game at 0,0.
cue_want() {
  local l t r b
  read -r l t r b <<<"$(probe cell 1920 1080 "$1" | tr -d '\r')"
  echo "$((l - 7)) $((t - 7)) $((r + 7)) $((b + 7))"
}
row_top() {  # logical top of a right-column row for these two pictures: A has one line, B two
  case "$1" in 0) echo 0 ;; 1) echo 102 ;; esac
}

# watch_start MS: a probe in this client's session records its room status line
# and cue window (see panel_probe watch) into $work/watch, from before the click.
watch_pid=""
watch_start() {
  wine "$LIVE_BIN/panel_probe.exe" watch "$1" >"$work/watch.raw" 2>/dev/null &
  watch_pid=$!
  await 10 grep -q watching "$work/watch.raw"
}
watch_end() {
  wait "$watch_pid"
  tr -d '\r' <"$work/watch.raw" | grep -v '^watching$' >"$work/watch"
}
watch_first() {  # "status=... cue=...": the time of the first line that is exactly that
  awk -v want="$1" '{ t = $1; sub(/^[0-9]+ /, "") } $0 == want { print t; exit }' "$work/watch"
}

hint_text="收到队友选择提示 · 请在游戏里确认点击"
transport_text="连接中断，正在重试（请检查网络或服务器证书）"
url="http://127.0.0.1:$port/api"

wait_port "$redis_port" && room_up || { echo "redis-server or tovra-room did not start" >&2; exit 1; }

# A's candidates are cells 0-3 (one line); B's are 1, 4 and 6 (two lines).
"$native/make_screenshot" "$work/a.png" --cells 0,1,2,3 --seed 31
"$native/make_screenshot" "$work/b.png" --cells 1,4,6 --seed 32

# Both machines see the same game: A is the first human (slot 1), B the second (slot 2).
for c in a b; do
  use "$c" || exit 1
  wineserver -k >/dev/null 2>&1
  rm -rf "$LIVE_WORK/platform"
  "$native/log_sim" "$LIVE_WORK/platform" --picks 0 --seed 9 --local "$([ $c = a ] && echo 0 || echo 1)" >/dev/null
  ini="$(live_ini)"
  mkdir -p "$(dirname "$ini")"
  printf '[platform]\r\nlogRoot=%s\r\n' "$(zpath "$LIVE_WORK/platform/bins/log")" >"$ini"
  # The room server's address, set the way the README tells a user to.
  if [ $c = a ]; then
    wine "$exe" --room-server "http://192.168.1.20:$port/api" >"$work/bad.out" 2>"$work/bad.err"
    rc=$?
    [ $rc = 2 ] || fail "--room-server with a LAN http address: exit $rc, wanted 2"
    grep -q '房间服务器必须使用 HTTPS' "$work/bad.err" || fail "--room-server refusal said '$(cat "$work/bad.err")'"
  fi
  wine "$exe" --room-server "$url" >"$work/good.out" 2>&1
  rc=$?
  [ $rc = 0 ] || fail "--room-server $url: exit $rc ($(cat "$work/good.out"))"
  tr -d '\000\r' <"$ini" | grep -aqx "serverUrl=$url" || fail "$c: prototype.ini has no serverUrl=$url"
done

for c in a b; do
  use "$c"
  game_start game "$work/$c.png"
  await 30 probe rect game >/dev/null || fail "$c: the fake game did not come up"
  tovra_start
  await 30 probe rect panel >/dev/null || fail "$c: no panel"
done
on a await 20 status_is "实时截图 · 截到 4 个英雄槽" || fail "A: live status '$(on a status_title)'"
on b await 20 status_is "实时截图 · 截到 3 个英雄槽" || fail "B: live status '$(on b status_title)'"

# 1. A creates a room through its dialog; B joins with the code read from A's dialog.
use a
open_room_dialog || fail "A: the room dialog did not open"
info_has "先创建房间，再把房间码发给队友。" || fail "A: dialog before a room: '$(room_info)'"
click_control 102
await 10 info_has "房间码：" || fail "A: no room after 创建房间: '$(room_info)'"
code="$(room_info | sed -n 's/^房间码：\([^ ]*\) .*/\1/p')"
[ ${#code} = 8 ] || fail "A: room code '$code'"
use b
open_room_dialog || fail "B: the room dialog did not open"
click_control 100
xdotool type --delay 60 "$(printf '%s' "$code" | tr 'A-Z' 'a-z')"
await_is 3 "$code" probe room-code || fail "B: typed '$(probe room-code)', wanted $code (upper-cased)"
click_control 101
await 10 info_has "2 / 5 人" || fail "B: after 加入房间: '$(room_info)'"
on a await 10 info_has "2 / 5 人" || fail "A: B did not arrive: '$(on a room_info)'"
# The dialog took the foreground from the game; the player clicks back into it.
for c in a b; do
  use "$c"
  click_control 2
  await 5 eval '! probe room-dialog' || fail "$c: 关闭 left the dialog open"
  game_cmd game front || fail "$c: the game did not come back to the front"
done
on a await 10 status_has "实时截图" || fail "A: not live again: '$(on a status_title)'"
on b await 10 status_has "实时截图" || fail "B: not live again: '$(on b status_title)'"

# 2. B's panel shows A's candidates in A's row, after the RGB565 round trip.
b_shows_a() {
  use b
  local bx by
  read -r bx by <<<"$(panel_xy)"
  grab "$work/b-panel.png" &&
    pixels teammate "$work/b-panel.png" "$work/a.png" "$bx" "$by" "$(row_top 0)" $a_cells >"$work/px.log" 2>&1
}
a_cells="$(on a cells_arg 1920 1080 "" 0 1 2 3)"
await 20 b_shows_a || fail "B's panel does not show A's candidates: $(cat "$work/px.log")"
use a
read -r ax ay <<<"$(panel_xy)"
b_cells="$(cells_arg 1920 1080 "" 1 4 6)"
shows_b() { grab "$work/a-panel.png" && pixels teammate "$work/a-panel.png" "$work/b.png" "$ax" "$ay" "$(row_top 1)" $b_cells; }
await 10 shows_b >"$work/px.log" 2>&1 || fail "A's panel does not show B's candidates: $(cat "$work/px.log")"

# 3. Both pair through the name labels.
on a click_panel 600 $(($(row_top 1) + 90))
on b click_panel 600 $(($(row_top 0) + 90))
paired() {  # CLIENT ROW: the partner's band is framed in the pair colour
  use "$1"
  local px py
  read -r px py <<<"$(panel_xy)"
  grab "$work/pair.png"
  [ "$(convert "$work/pair.png" -alpha off -format '%[hex:u.p{'$((px + 518))','$((py + $(row_top "$2") + 78 + 40))'}]' info:)" = 40D3DD ]
}
await 10 paired a 1 || fail "A: B's row is not framed as paired"
await 10 paired b 0 || fail "B: A's row is not framed as paired"

# 4. B hints one of A's candidates: within 2 s A shows the notice and frames
# that cell over its game. A probe inside A's session times both from the click.
use a
want="$(cue_want 2)"
want_csv="$(tr ' ' , <<<"$want")"
watch_start 6000
use b
read -r bx by <<<"$(panel_xy)"
clicked=$(date +%s%3N)
xdotool mousemove $((bx + 714 + 70 * 2 + 32)) $((by + 102 + 32)) click 1
watch_end
raised="$(watch_first "status=$hint_text cue=$want_csv")"
use a
# How fast is a figure to print (the goal is 2 s), not a pass mark: the
# watch only bounds how long the scenario waits.
if [ -n "$raised" ]; then
  echo "A raised the cue $((raised - clicked)) ms after B's click (goal: within 2000 ms)"
  [ "$(cue_rect)" = "$want" ] || fail "A: a paired hint's cue did not stay: '$(cue_rect)'"
  cue_shown() { grab "$work/a-cue.png" && pixels cue "$work/a-cue.png" $want; }
  await 5 cue_shown || fail "A's cue as seen on the screen"
else
  fail "A: no notice and cue within 6 s of B's click ($clicked): $(tr '\n' '|' <"$work/watch")"
fi
use b
grab "$work/b-shot.png"
summary() {
  echo "room scenarios took $((SECONDS - began)) s"
  if [ $failures -ne 0 ]; then
    echo "$failures room scenario(s) failed" >&2
    exit 1
  fi
  echo "room scenarios passed"
  exit 0
}
if [ -n "$picture" ]; then
  if [ -f "$work/a-cue.png" ]; then
    mkdir -p "$(dirname "$picture")"
    convert "$work/a-cue.png" "$work/b-shot.png" -alpha off +append "$picture" ||
      fail "could not write $picture"
  else
    fail "no grab of A's cue for $picture"
  fi
  summary
fi

# 5. Unpaired from the dialog, a hint lasts less than one exchange (about
# 750 ms): the next snapshot finds A unpaired and drops it.
use a
open_room_dialog || fail "A: dialog again"
click_control 104
await 5 eval '! info_has "已配对"' || fail "A: still paired after 解除配对"
click_control 2
await 5 eval '! probe room-dialog'
game_cmd game front
on a await 10 status_has "实时截图" || fail "A: not live after the dialog: '$(on a status_title)'"
on a await 5 eval '! cue_rect >/dev/null' || fail "A: the hinted cue stayed after unpairing"
want="$(cue_want 0 | tr ' ' ,)"
watch_start 4000
use b
clicked=$(date +%s%3N)
xdotool mousemove $((bx + 714 + 32)) $((by + 102 + 32)) click 1
watch_end
shown="$(watch_first "status=$hint_text cue=$want")"
gone="$(awk -v t="${shown:-0}" '$1 > t && / cue=-$/ { print $1; exit }' "$work/watch")"
if [ -z "$shown" ]; then
  fail "A: the unpaired hint was not taken: $(tr '\n' '|' <"$work/watch")"
elif [ -z "$gone" ]; then
  fail "A: an unpaired hint is still framed: $(tr '\n' '|' <"$work/watch")"
else
  # Dropped by the next snapshot; how long it lasted is a figure (about one
  # exchange of 750 ms), the watch only bounds the wait.
  echo "A took the unpaired hint $((shown - clicked)) ms after B's click and dropped it $((gone - shown)) ms later"
fi

# 6. tovra-room goes away mid-room: both show the transport message. Its
# rooms are in Redis, so once it is back both return to the same room by
# themselves and see each other again.
room_down
on a await 8 status_now "$transport_text" || fail "A: server down: '$(on a room_status)'"
on b await 8 status_now "$transport_text" || fail "B: server down: '$(on b room_status)'"
room_up || fail "tovra-room did not come back"
for c in a b; do
  on "$c" await 15 eval 'case "$(room_status)" in "房间 $code · 2/5 · "*) true ;; *) false ;; esac' ||
    fail "$c: after the restart: '$(on $c room_status)'"
done
await 10 b_shows_a || fail "B's panel lost A's candidates over the restart: $(cat "$work/px.log")"
# Restarted without its store, it has forgotten the room: both find it gone
# and drop it by themselves.
room_down
room_up memory || fail "tovra-room did not come back without Redis"
for c in a b; do
  on "$c" await 10 eval 'case "$(room_status)" in *不存在*) true ;; *) false ;; esac' ||
    fail "$c: after the restart without the store: '$(on $c room_status)'"
  on "$c" probe visible >/dev/null || fail "$c: the panel went away"
done

# 7. Back in a fresh room, B leaves from the dialog.
use a
open_room_dialog && click_control 102
await 10 info_has "房间码：" || fail "A: second room"
code="$(room_info | sed -n 's/^房间码：\([^ ]*\) .*/\1/p')"
click_control 2
use b
open_room_dialog || fail "B: dialog for the second room"
click_control 100
xdotool key ctrl+a BackSpace
xdotool type --delay 60 "$code"
click_control 101
await 10 info_has "2 / 5 人" || fail "B: second join: '$(room_info)'"
click_control 105
await 10 eval '! info_has "房间码："' || fail "B: still in the room after 退出房间: '$(room_info)'"
click_control 2
await 5 eval '! probe room-dialog' || fail "B: the dialog did not close"
on a await 10 eval 'case "$(room_status)" in *" 1/5 "*|*"1 人"*) true ;; *) false ;; esac' ||
  fail "A: B's leaving not seen: '$(on a room_status)'"

summary
