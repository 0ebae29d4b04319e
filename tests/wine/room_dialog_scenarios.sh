#!/usr/bin/env bash
# The room dialog of one client against tovra-room and against a server that
# answers garbage, driven with clicks and keys; and --room-server.
#   tests/wine/room_dialog_scenarios.sh path/to/tovra.exe
set -u
exe="$1"
source "$(dirname "$0")/script_common.sh" make_screenshot tovra-room
probe_exe="$(dirname "$exe")/panel_probe.exe"
source "$root/tests/wine/wine_env.sh" || exit 1
work="$(mktemp -d)"
server_pids=()
cleanup() {
  wine "$probe_exe" close >/dev/null 2>&1
  local p
  for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
probe() { wine "$probe_exe" "$@" 2>/dev/null; }
info() { probe room-info | tr -d '\r'; }
info_is() { [ "$(info)" = "$1" ]; }
info_has() { case "$(info)" in *"$1"*) return 0 ;; esac; return 1; }
click_control() {
  local l t r b
  read -r l t r b <<<"$(probe room-rect "$1" | tr -d "\r")" || return 1
  xdotool mousemove $(((l + r) / 2)) $(((t + b) / 2)) click 1
}
click_panel() {
  local l t r b
  read -r l t r b <<<"$(probe panel-rect | tr -d "\r")"
  xdotool mousemove $((l + $1)) $((t + $2)) click 1
}
open_dialog() {
  click_panel 998 20
  sleep 0.4
  click_panel 1009 $((42 + 31 * 6 + 15))
  await 10 probe room-dialog
}
source "$(dirname "${BASH_SOURCE[0]}")/../free_port.sh"
localappdata="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*AppData/Local' | head -n 1)"
ini="$localappdata/Tovra/prototype.ini"
serverurl() { tr -d '\000\r' <"$ini" 2>/dev/null | grep -a '^serverUrl=' | head -n 1; }

port="$(free_port)"
"$native/tovra-room" --listen "127.0.0.1:$port" >"$work/room.log" 2>&1 &
server_pids+=($!)
python3 "$root/tests/room/misbehaving_server.py" >"$work/bad.port" 2>/dev/null &
server_pids+=($!)
await 5 test -s "$work/bad.port"
badport="$(head -n 1 "$work/bad.port")"
"$native/make_screenshot" "$work/shot.png" --cells 0,1 >/dev/null

# --room-server: the transport's rules, the setting, the exit codes.
saved_before="$(serverurl)"
while IFS='|' read -r url want; do
  wine "$exe" --room-server "$url" >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = "$want" ] || fail "--room-server '$url': exit $rc, wanted $want"
  if [ "$want" = 2 ]; then
    [ -s "$work/err" ] || fail "--room-server '$url': no message"
    [ "$(serverurl)" = "$saved_before" ] || fail "--room-server '$url' changed the setting"
  fi
done <<LIST
http://192.168.1.20:8730/api|2
http://LOCALHOST:8730/api|2
ftp://127.0.0.1/api|2
not a url|2
https://room.example.com/api|0
LIST
grep -q '房间服务器必须使用 HTTPS' <(wine "$exe" --room-server "http://10.1.2.3/api" 2>&1) ||
  fail "the HTTPS refusal does not say why"
wine "$exe" --room-server "http://127.0.0.1:$port/api" >/dev/null 2>&1 || fail "--room-server loopback"
[ "$(serverurl)" = "serverUrl=http://127.0.0.1:$port/api" ] || fail "saved '$(serverurl)'"

# The dialog against the real server.
wine "$exe" --image "$(zpath "$work/shot.png")" >/dev/null 2>&1 &
app=$!
if await 30 probe visible; then
  open_dialog || fail "menu item 6 opened no room dialog"
  probe enabled && fail "the panel stays enabled under the dialog"
  info_is "先创建房间，再把房间码发给队友。" || fail "before a room: '$(info)'"
  click_control 100
  xdotool type --delay 50 "abc 1234"
  await_is 3 "ABC 1234" probe room-code || fail "typed '$(probe room-code)'"
  # The refusal lasts until the next 300 ms refresh: a probe inside the session
  # watches the text while the click lands.
  probe room-watch 2500 >"$work/watch" &
  watcher=$!
  await 10 grep -q watching "$work/watch"
  click_control 101
  wait "$watcher"
  tr -d '\r' <"$work/watch" >"$work/seen"
  grep -qx "请输入 8 位房间码。" "$work/seen" || fail "seven characters after removing the space: $(tr '\n' '|' <"$work/seen")"
  [ "$(tail -n 1 "$work/seen")" = "先创建房间，再把房间码发给队友。" ] || fail "the refusal did not give way: $(tr '\n' '|' <"$work/seen")"
  info_is "先创建房间，再把房间码发给队友。" || fail "the hint did not give way: '$(info)'"
  [ "$(probe room-code)" = "ABC 1234" ] || fail "a refused code was changed: '$(probe room-code)'"
  click_control 102
  await 10 info_has "已连接 · 点击队友头像发送选择提示" || fail "创建房间: '$(info)'"
  code="$(info | sed -n 's/^房间码：\([^ ]*\)   1 \/ 5 人$/\1/p')"
  [ ${#code} = 8 ] || fail "first line: '$(info | head -n 1)'"
  click_control 103
  await_is 3 "$code" probe clipboard || fail "clipboard '$(probe clipboard)', wanted '$code'"
  click_control 105
  await 10 info_is "已退出房间" || fail "退出房间: '$(info)'"
  click_control 103
  [ "$(probe clipboard)" = "$code" ] || fail "复制房间码 outside a room changed the clipboard"
  xdotool key Escape
  await 5 eval '! probe room-dialog' || fail "Esc did not close the dialog"
  await 3 probe enabled || fail "the panel stays disabled after the dialog"
  probe close >/dev/null
else
  fail "--image: no panel"
fi
wait "$app" 2>/dev/null

# A server that answers garbage: the message shows, the panel stays usable and
# the dialog closes.
wine "$exe" --room-server "http://127.0.0.1:$badport/size/100" >/dev/null 2>&1
wine "$exe" --image "$(zpath "$work/shot.png")" >/dev/null 2>&1 &
app=$!
if await 30 probe visible; then
  open_dialog || fail "garbage: no dialog"
  click_control 102
  await 10 info_is "服务器响应版本错误" || fail "garbage answer: '$(info)'"
  [ "$(probe room-status)" = "服务器响应版本错误" ] || fail "garbage: panel status '$(probe room-status)'"
  click_control 2
  await 5 eval '! probe room-dialog' || fail "garbage: 关闭 did not close the dialog"
  await 3 probe enabled || fail "garbage: the panel stays disabled"
  probe close >/dev/null
fi
wait "$app" 2>/dev/null
wine "$exe" --room-server "http://127.0.0.1:8730/api" >/dev/null 2>&1

if [ $failures -ne 0 ]; then
  echo "$failures room dialog scenario(s) failed" >&2
  exit 1
fi
echo "room dialog scenarios passed"
