#!/usr/bin/env bash
# Calibration as a player makes it, for ./run.sh: the fake game shows a
# screenshot smaller than its window, so its command card stands away from
# where the default grid looks; tovra.exe opens the calibration from its menu,
# the player drags around the card's two top rows, and the screen is grabbed
# mid-drag (the frozen game, the instruction box and the rectangle).
#   tools/fake_game/calibration_demo.sh OUTPUT.png
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$1"
LIVE_BIN="$root/build/windows"
LIVE_WORK="$(mktemp -d)"
source "$root/tests/wine/live_env.sh" || exit 1
trap 'live_down; rm -rf "$LIVE_WORK"' EXIT

shot="$LIVE_WORK/card-moved.png"
"$root/build/native/make_screenshot" "$shot" --size 1760x990 --cells 0,1,2,3,4,5,6,7 --seed 31 || exit 1
live_bring_up "$shot" || exit 1
await 15 panel_on_screen || { echo "calibration demo: no panel on the screen" >&2; exit 1; }
sleep 1
echo "before: $(probe status | tr '\n' ' ')"
menu_item 1
if ! await 5 probe rect calibration >/dev/null || ! await 5 overlay_in_front; then
  echo "calibration demo: the menu opened no overlay" >&2
  exit 1
fi
IFS=, read -r l0 t0 _ _ <<<"$(cell 1760 990 0)"
IFS=, read -r _ _ r7 b7 <<<"$(cell 1760 990 7)"
drag_press "$l0" "$t0" "$r7" "$b7"
grab "$LIVE_WORK/screen.png"
drag_release
convert "$LIVE_WORK/screen.png" -alpha off "$out"
await 5 eval '[ -n "$(saved_grid)" ]' || { echo "calibration demo: no grid saved" >&2; exit 1; }
echo "dragged $l0,$t0 to $r7,$b7; saved grid=$(saved_grid)"
game_cmd game front
await 8 status_has "截到 8 个" || echo "calibration demo: after calibration '$(status_title)'" >&2
echo "after: $(probe status | tr '\n' ' ')"
