#!/usr/bin/env bash
# The session diagnostic from the command line, on games written by the log
# simulator: what support asks a user to run when "it does not see my game".
#
#   session_scenarios.sh LOG_SIM [--wine] [--reference CLI] -- PROGRAM...
set -u
log_sim="$1"; shift
source "$(cd "$(dirname "$0")" && pwd)/scenario_lib.sh"
run() { timeout 60 "${program[@]}" --session "$(arg_path "$1")" "$(arg_path "$2")" >/dev/null 2>&1; }
# The folder is the one thing that differs between Windows and native paths.
same_apart_from_folder() {
  cmp -s <(sed -E 's/"sessionFolder": "[^"]*"/"sessionFolder": F/' "$1") \
         <(sed -E 's/"sessionFolder": "[^"]*"/"sessionFolder": F/' "$2")
}
expect_in() {  # label file text
  grep -qF -- "$3" "$2" || { fail "$1: missing $3"; cat "$2" >&2; }
}

"$log_sim" "$work/game" --picks 6 --leave --noise-mb 1 --long-lines 30000 >/dev/null || fail "log_sim"
run "$work/game/bins/log" "$work/game.json"; rc=$?
[ $rc = 0 ] || fail "game: exit $rc"
expect_in game "$work/game.json" '"statusText": "本局已结束 · 10 位平台玩家 · 已选 6/10"'
expect_in game "$work/game.json" '"name": "风之子"'
expect_in game "$work/game.json" '"heroName": "精灵守卫"'
expect_in game "$work/game.json" '"ended": true'
[ "$(tail -c 1 "$work/game.json" | od -An -c | tr -d ' ')" = '\n' ] || fail "game: one LF at the end"
if head -c 3 "$work/game.json" | grep -q $'\xef\xbb\xbf'; then fail "game: no byte-order mark"; fi
if [ -n "$reference" ]; then
  "$reference" --session "$work/game/bins/log" "$work/game.ref.json" >/dev/null 2>&1
  same_apart_from_folder "$work/game.json" "$work/game.ref.json" || fail "game: differs from the native build"
fi

run "" "$work/empty.json"
expect_in empty "$work/empty.json" '"statusText": "菜单 → 11 平台路径，选择安装目录"'
mkdir -p "$work/nogame/bins/log/W3L_level1"
run "$work/nogame/bins/log" "$work/nogame.json"
expect_in nogame "$work/nogame.json" '"statusText": "等待 11 平台创建游戏会话"'

mkdir -p "$work/bad/a/W3L_1"
printf '[2024-05-01 20:00:00] onGameStart [m]\n[2024-05-01 20:00:01] setPlayerInfo PLAYERID[99999999999]SLOTID[1]TEAMID[0]\n' \
  >"$work/bad/a/W3L_1/corelog.log"
run "$work/bad" "$work/bad.json"; rc=$?
[ $rc = 0 ] || fail "out of range: exit $rc"
expect_in "out of range" "$work/bad.json" '"statusText": "日志读取异常，正在重试", "ended": false, "localUserId": 0, "localSlot": -1, "players": []}'

run "$work/game/bins/log" "$work/no/such/dir/out.json"; rc=$?
[ $rc = 3 ] || fail "unwritable output: exit $rc, wanted 3"

finish session
