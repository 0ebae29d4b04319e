#!/usr/bin/env bash
# tovra.exe in a live game under Wine: a normal, configured start beside the
# fake game window, driven like a player would (xdotool clicks and drags on the
# virtual desktop), checked through the panel's status control, window
# rectangles, prototype.ini and screen grabs.
#   tests/wine/live_scenarios.sh path/to/tovra.exe
set -u
source "$(dirname "$0")/live_script.sh" "$1"

# Three pictures with different candidates; C is smaller than the client, so
# the default grid sees only black and only a calibrated grid finds its cells.
"$native/make_screenshot" "$work/a.png" --cells 0,1,2,3,4 --seed 11
"$native/make_screenshot" "$work/b.png" --cells 0,1,5 --seed 12
"$native/make_screenshot" "$work/c.png" --size 1600x900 --cells 0,1,2,3,4,5,6,7 --seed 13
"$native/make_screenshot" "$work/other.png" --size 400x300 --flat 506070
live_five="实时截图 · 截到 5 个英雄槽"
live_three="实时截图 · 截到 3 个英雄槽"

live_bring_up "$work/a.png" || exit 1
# The panel's candidates on the screen against a picture's cells. Awaited: the
# status control holds the new result before the screen shows it (a grab
# right after the status said 8 slots once showed the panel as it was
# before, status line and all).
cells_on_screen() {  # GRAB PICTURE CELLS-ARGS...
  local shot="$1" picture="$2"
  shift 2
  grab "$shot" && pixels cells "$shot" "$picture" 20 60 "$@" 2>"$work/cells.err"
}

# 1. Found, followed and captured at 1920x1080.
await 15 status_is "$live_five" || fail "first capture: status '$(status_title)'"
[ "$(panel_xy)" = "20 60" ] || fail "panel at $(panel_xy), wanted the client's 20,60"
await 5 cells_on_screen "$work/a-grab.png" "$work/a.png" $(cells_arg 1920 1080 "" 0 1 2 3 4) ||
  { cat "$work/cells.err" >&2; fail "the panel's candidates are not the cells of the screenshot"; }
game_cmd game "move 40 30" || fail "move the game"
await_is 5 "60 90" panel_xy ||
  fail "after the game moved to 40,30 the panel is at $(panel_xy); game at $(probe rect game), in front $(probe foreground), status '$(status_title)'"
# Its bottom and right edges now hang off the screen; the cells still in view
# are still read, through the captures of the next second.
for _ in 1 2 3 4; do
  sleep 0.25
  status_is "$live_five" || { fail "with the game part way off the screen: '$(status_title)'"; break; }
done
game_cmd game "move 0 0" || fail "move the game back"
await_is 5 "20 60" panel_xy ||
  fail "the panel did not follow the game back: at $(panel_xy); game at $(probe rect game), in front $(probe foreground), status '$(status_title)'"

# 2. A changing picture is not detected; once it holds still it is.
game_cmd game "picture $(zpath "$work/b.png")" "jitter 1468 837 12 6" || fail "jitter"
for _ in $(seq 1 8); do
  sleep 0.25
  status_is "$live_five" || { fail "detected while changing: '$(status_title)'"; break; }
done
game_cmd game still
await 5 status_is "$live_three" || fail "not redetected once still: '$(status_title)'"
await 5 cells_on_screen "$work/b-grab.png" "$work/b.png" $(cells_arg 1920 1080 "" 0 1 5) ||
  { cat "$work/cells.err" >&2; fail "the panel's candidates after the new picture"; }

# 3. A click on a local candidate cues its cell on the game; a second click drops it.
click_panel $((714 + 70 + 32)) $((102 + 32))
if await 5 probe rect cue >/dev/null; then
  IFS=, read -r l t r b <<<"$(cell 1920 1080 1)"
  want="$((l - 7)) $((t - 7)) $((r + 7)) $((b + 7))"
  [ "$(probe rect cue)" = "$want" ] || fail "cue at $(probe rect cue), wanted $want"
  # The frame reaches the screen with the window's first paint; it must stay
  # there through the captures that follow, which see it too.
  cue_on_screen() { grab "$work/cue-grab.png" && pixels cue "$work/cue-grab.png" "$work/b.png" $want 2>"$work/cue.err"; }
  await 8 cue_on_screen || { cat "$work/cue.err" >&2; fail "the cue as seen on the screen"; }
  sleep 4
  cue_on_screen || { cat "$work/cue.err" >&2; fail "the cue did not stay through the next captures"; }
else
  fail "a click on candidate 1 shows no cue"
fi
click_panel $((714 + 70 + 32)) $((102 + 32))
await 5 eval '! probe rect cue >/dev/null' || fail "a second click leaves the cue shown"

# 4. Another window in front: paused with the candidates kept; back in front: live again.
game_start other "$work/other.png" --title "记事本" --size 400x300 --pos 200,200
await 10 probe foreground >/dev/null
game_cmd other front || fail "the other window did not come to the front"
await 5 status_is "游戏不在前台 · 暂停采集" || fail "another window in front: '$(status_title)'"
grab "$work/fg-grab.png"
pixels cells "$work/fg-grab.png" "$work/b.png" 20 60 $(cells_arg 1920 1080 "" 0 1 5) ||
  fail "the candidates were not kept while the game is behind"
game_cmd other close
game_cmd game front
await 5 status_is "$live_three" || fail "back in front: '$(status_title)'"

# 5. Minimised.
game_cmd game minimise
await 5 status_is "游戏已最小化 · 数据未更新" || fail "minimised: '$(status_title)'"
game_cmd game restore front
await 5 status_is "$live_three" || fail "restored: '$(status_title)'"

# 6. Pause from the menu, then resume.
menu_item 2
await 5 status_is "监听已暂停 · 保留上次结果" || fail "暂停截图: '$(status_title)'; $(screen_state)"
menu_item 2
await 5 status_is "$live_three" || fail "resumed: '$(status_title)'; $(screen_state)"

# 7. The panel dragged by its title band over the command card, then away again.
# Wine activates a window whose caption is dragged, so the player goes back to
# the game after each drag.
drag_panel 320 80 1500 840 || fail "the panel did not move with the drag; $(screen_state)"
game_cmd game front
await 5 status_is "浮窗挡住了采样区域" || fail "panel over the card: '$(status_title)' at $(panel_xy)"
read -r px py <<<"$(panel_xy)"
drag_panel $((px + 300)) $((py + 20)) 320 80 || fail "the panel did not move back"
game_cmd game front
await 5 status_is "$live_three" || fail "panel moved away: '$(status_title)' at $(panel_xy)"

# 8. Calibration: Esc changes nothing; a drag around C's two top rows is saved and used.
game_cmd game "picture $(zpath "$work/c.png")"
await 5 eval '! status_is "$live_three"' || fail "picture C still shows B's result"
before="$(status_title)"
menu_item 1
if await 5 probe rect calibration >/dev/null; then
  # What was compared is what is reported: a second look could find another rect.
  at="$(probe rect calibration)"
  at_rc=$?
  [ "$at" = "0 0 1920 1080" ] ||
    fail "calibration overlay at '$at' (probe status $at_rc; a moment later at $(probe rect calibration))"
  probe visible && fail "the panel stays shown during calibration"
  # The frozen picture shows the game where the panel stood (below the
  # overlay's instruction box), not the panel.
  grab "$work/frozen-grab.png"
  pixels game "$work/frozen-grab.png" "$work/c.png" 20 100 1140 700 || fail "the frozen picture shows our panel"
  await 5 overlay_in_front || fail "the overlay did not come to the front: $(probe foreground)"
  xdotool key Escape
  await 5 eval '! probe rect calibration >/dev/null' || fail "Esc did not close the overlay"
  [ -n "$(saved_grid)" ] && fail "Esc wrote a grid"
  await 5 probe visible || fail "the panel did not come back after Esc"
  await 5 panel_on_screen || fail "the panel is not on the screen after Esc"
  [ "$(probe foreground)" = "TovraFakeGame Warcraft III" ] || fail "after Esc the game is not in front: $(probe foreground)"
  [ "$(status_title)" = "$before" ] || fail "Esc changed the status to '$(status_title)'"
else
  fail "menu item 1 opened no calibration overlay"
fi
IFS=, read -r l0 t0 _ _ <<<"$(cell 1600 900 0)"
IFS=, read -r _ _ r7 b7 <<<"$(cell 1600 900 7)"
menu_item 1
if await 5 probe rect calibration >/dev/null; then
  await 5 overlay_in_front || fail "the second overlay did not come to the front: $(probe foreground)"
  drag "$l0" "$t0" "$r7" "$b7"
  await 5 eval '! probe rect calibration >/dev/null' || fail "the overlay stayed after the drag"
  grid="$(saved_grid)"
  # The drag's rectangle as the grid of the whole 1920x1080 client.
  python3 - "$grid" "$l0" "$t0" "$r7" "$b7" <<'PY' || fail "saved grid '$grid' for the drag $l0,$t0-$r7,$b7"
import sys
g = [float(v) for v in sys.argv[1].split(",")]
l, t, r, b = map(int, sys.argv[2:])
sx, sy = (r - l) / 3.866 / 1920, (b - t) / 1.945 / 1080
want = [l / 1920, t / 1080, sx, sy, 0.866 * sx, 0.945 * sy]
sys.exit(0 if len(g) == 6 and all(abs(a - w) < 1e-5 for a, w in zip(g, want)) else 1)
PY
  await 5 status_is "实时截图 · 截到 8 个英雄槽" || fail "after calibration: '$(status_title)'"
  await 5 cells_on_screen "$work/c-grab.png" "$work/c.png" $(cells_arg 1600 900 "" 0 1 2 3 4 5 6 7) ||
    { cat "$work/cells.err" >&2; fail "the candidates after calibration are not C's cells"; }
else
  grab "$work/second-calibration-grab.png"
  echo "panel at $(probe rect panel), foreground $(probe foreground), status '$(status_title)'" >&2
  # Which step the calibration reached, if the click reached the panel at all.
  grep -a 'calibration:' "$(dirname "$(live_ini)")/tovra.log" | tail -n 4 >&2
  fail "the second calibration did not open; $(screen_state)"
fi

probe close
await 10 eval '! kill -0 $tovra_pid 2>/dev/null' || fail "tovra.exe did not end after WM_CLOSE"
wait "$tovra_pid"; rc=$?
[ $rc = 0 ] || fail "closing the panel: exit $rc"
mkdir -p "$root/build/windows" && cp "$work"/*-grab.png "$root/build/windows/" 2>/dev/null
[ -f "$work/state.png" ] && cp "$work/state.png" "$root/build/windows/live-failure-state.png"

if [ $failures -ne 0 ]; then
  # The panel's own log says when each status came, for a failure seen once.
  cp "$(dirname "$(live_ini)")/tovra.log" "$root/build/windows/live-failure-tovra.log" 2>/dev/null
  echo "$failures live scenario check(s) failed" >&2
  exit 1
fi
echo "live scenarios passed"
