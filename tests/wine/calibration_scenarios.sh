#!/usr/bin/env bash
# Calibration and the hotkeys as a player uses them, by real key presses and
# real drags (xdotool) on the Wine virtual desktop: the three hotkeys, and a
# calibration from the hotkey and from the menu for games of several windowed
# sizes and places, each with a command card drawn away from the default grid.
#   tests/wine/calibration_scenarios.sh path/to/tovra.exe
set -u
source "$(dirname "$0")/live_script.sh" "$1"

# The X server's own keymap binds Ctrl+Alt+F1..F12 to switching the virtual
# terminal (XF86Switch_VT_n with a SwitchScreen action), and the server keeps
# that key press for itself: a client sees Ctrl and Alt, and of F9 only its
# release. Windows has no such binding, so no Windows program ever receives
# Ctrl+Alt+F9 under Wine on X. The first check shows it with a program that
# registers the same three hotkeys; the rest runs with that action taken off
# (no action, as on a Windows keyboard), and the keymap is put back at the end.
# X resets itself, keymap included, when its last client goes: one stays.
xev -root >/dev/null 2>&1 &
keeper=$!
xkbcomp "$DISPLAY" "$work/keymap.xkb" 2>/dev/null
trap 'live_down; [ -s "$work/keymap.xkb" ] && xkbcomp "$work/keymap.xkb" "$DISPLAY" 2>/dev/null; kill $keeper; rm -rf "$work"' EXIT
f9_levels() { xkbcomp "$DISPLAY" - 2>/dev/null | grep -A2 'interpret XF86Switch_VT_9+' | grep -o 'action=.*'; }
keys_file="$work/game.ctl.keys"
heard() { grep -q "^hotkey $1 " "$keys_file" 2>/dev/null; }

# 1. Which chords reach a program at all: the fake game registers the same
# three hotkeys on its window. The keys go to the X window under the pointer.
live_configure || exit 1
"$native/make_screenshot" "$work/full.png" --cells 0,1,2,3,4 --seed 21
game_start game "$work/full.png"
await 30 probe rect game >/dev/null || fail "the fake game did not come up"
xdotool mousemove 960 300
if game_cmd game hotkeys; then
  xdotool key F8
  xdotool key F9
  xdotool key ctrl+alt+F9
  await 3 heard 2
  sleep 0.5
  heard 1 || fail "the game heard no F8"
  heard 2 || fail "the game heard no F9"
  if heard 3; then
    echo "this X server delivers Ctrl+Alt+F9"
  else
    echo "this X server keeps Ctrl+Alt+F9 for itself: XF86Switch_VT_9 has $(f9_levels)"
  fi
else
  fail "the game could not register F8, F9 and Ctrl+Alt+F9"
fi
# Wine reads the keymap as it starts: everything in the prefix ends first.
game_cmd game close
wait "$game_pid_game" 2>/dev/null
wineserver -k 2>/dev/null
sed 's/SwitchScreen(screen=9,!same)/NoAction()/' "$work/keymap.xkb" >"$work/keymap-f9.xkb"
xkbcomp "$work/keymap-f9.xkb" "$DISPLAY" 2>/dev/null || fail "the virtual terminal switch could not be taken off Ctrl+Alt+F9"
rm -f "$keys_file"
game_start game "$work/full.png"
await 30 probe rect game >/dev/null || fail "the fake game did not come up again"
xdotool mousemove 960 300
game_cmd game hotkeys || fail "the game could not register the hotkeys again"
xdotool key ctrl+alt+F9
await 3 heard 3 || fail "with XF86Switch_VT_9 $(f9_levels), Ctrl+Alt+F9 did not arrive: $(tr '\n' '|' <"$keys_file")"
grep -q '^hotkey 3 3 120$' "$keys_file" || fail "Ctrl+Alt+F9 arrived as '$(grep '^hotkey 3' "$keys_file")'"

# 2. Hotkeys taken by another program (the game holds them): the status says so.
taken_log="$(dirname "$(live_ini)")/tovra.log"
rm -f "$taken_log" "$taken_log.1"
tovra_start
await 30 probe rect panel >/dev/null || fail "tovra.exe showed no panel"
# The capture's first status follows at once; the diagnostic log keeps every one.
await 10 grep -aqF "F8/F9 被其他程序占用；可使用面板按钮。" "$taken_log" ||
  fail "hotkeys taken: no status said so ($(grep -a 'status:' "$taken_log" | head -n 3 | tr '\n' '|'))"
probe close >/dev/null
await 10 eval '! kill -0 $tovra_pid 2>/dev/null' || fail "tovra.exe did not end"
game_cmd game close
wait "$game_pid_game" 2>/dev/null

# 3. The hotkeys by real key presses, with the game and with the panel in front.
live_five="实时截图 · 截到 5 个英雄槽"
live_bring_up "$work/full.png" || exit 1
await 15 status_is "$live_five" || fail "first capture: '$(status_title)'"
await 5 panel_on_screen || fail "the panel is not on the screen at start"
in_front() {  # game | panel
  if [ "$1" = game ]; then game_cmd game front; else probe activate; fi
  local class=TovraFakeGame
  [ "$1" = panel ] && class=TovraLocal
  await 5 eval '[ "$(probe foreground | cut -d" " -f1)" = "$class" ]' || fail "the $1 is not in front: $(probe foreground)"
}
for front in game panel; do
  in_front $front
  xdotool key F8
  await 5 eval '! probe visible' || fail "F8 with the $front in front did not hide the panel"
  xdotool key F8
  await 5 probe visible || fail "a second F8 with the $front in front did not show the panel"
  await 5 panel_on_screen || fail "after F8 the panel is not on the screen"
  menu_item 2
  await 5 status_is "监听已暂停 · 保留上次结果" || fail "pause from the menu: '$(status_title)'"
  in_front $front
  xdotool key F9
  # The capture resumes at once; with the panel in front it finds the game behind.
  if [ $front = game ]; then resumed="$live_five"; else resumed="游戏不在前台 · 暂停采集"; fi
  await 5 status_is "$resumed" || fail "F9 with the $front in front: '$(status_title)'"
  in_front $front
  xdotool key ctrl+alt+F9
  if await 5 probe rect calibration >/dev/null; then
    await 5 overlay_in_front || fail "$front: the overlay is not in front"
    probe visible && fail "$front: the panel is shown beside the overlay"
    xdotool key Escape
    await 5 eval '! probe rect calibration >/dev/null' || fail "$front: Esc did not close the overlay"
    await 5 panel_on_screen || fail "$front: the panel is not back on the screen after Esc"
    [ "$(probe foreground | cut -d' ' -f1)" = TovraFakeGame ] || fail "$front: after Esc the game is not in front"
  else
    fail "Ctrl+Alt+F9 with the $front in front opened no overlay"
    await 5 probe visible || fail "$front: the panel was left hidden without an overlay"
  fi
done
await 5 status_is "$live_five" || fail "back in the game: '$(status_title)'"

# The same WM_HOTKEY posted as the system sends it.
game_cmd game front
probe hotkey 3
if await 5 probe rect calibration >/dev/null; then
  await 5 overlay_in_front || fail "posted: the overlay is not in front"
  xdotool key Escape
  await 5 eval '! probe rect calibration >/dev/null' || fail "posted: Esc did not close the overlay"
  await 5 panel_on_screen || fail "posted: the panel is not back on the screen after Esc"
else
  fail "a posted Ctrl+Alt+F9 opened no overlay"
  await 5 probe visible || fail "posted: the panel was left hidden without an overlay"
fi
# A panel hidden with F8 stays hidden through a calibration, and F8 brings it back.
xdotool key F8
await 5 eval '! probe visible' || fail "F8 did not hide the panel"
xdotool key ctrl+alt+F9
await 5 probe rect calibration >/dev/null || fail "Ctrl+Alt+F9 with the panel hidden opened no overlay"
await 5 overlay_in_front
xdotool key Escape
await 5 eval '! probe rect calibration >/dev/null' || fail "Esc did not close the overlay"
sleep 0.5
probe visible && fail "a panel hidden with F8 came back with the end of calibration"
xdotool key F8
await 5 panel_on_screen || fail "F8 did not bring the panel back after calibration"
probe close >/dev/null
await 10 eval '! kill -0 $tovra_pid 2>/dev/null' || fail "tovra.exe did not end"
game_cmd game close
wait "$game_pid_game" 2>/dev/null

# 4. Calibration at each game size and place. The game shows a screenshot
# smaller than its client, at the client's corner, so that its command card
# stands away from the default grid and only a calibrated grid finds it.
# The panel follows a game unless the player moved it (first): on the
# smaller games it then stands over the card, and the player moves it away
# once the capture says so (after).
#   name  client  window-corner  frame  picture  panel-moved
setups=(
  "full 1920x1080 0,0 - 1760x990 -"
  "1600 1600x900 0,0 - 1472x828 after"
  "framed 1280x720 200,120 frame 1178x720 after"
  "moved 1024x768 500,250 - 942x706 first"
)
drag_frame_rgb="srgb(155,215,173)"  # the drag rectangle's outline
box_rgb="srgb(22,27,27)"            # the instruction box
for setup in "${setups[@]}"; do
  read -r name size corner frame picture moved <<<"$setup"
  iw="${picture%x*}" ih="${picture#*x}"
  "$native/make_screenshot" "$work/$name.png" --size "$picture" --cells 0,1,2,3,4,5,6,7 --seed 31
  live_configure || exit 1
  diagnostic_log="$(dirname "$(live_ini)")/tovra.log"
  rm -f "$diagnostic_log" "$diagnostic_log.1"
  args=(--size "$size" --pos "$corner")
  [ "$frame" = frame ] && args+=(--frame)
  game_start game "$work/$name.png" "${args[@]}"
  await 30 probe rect game >/dev/null || { fail "$name: the fake game did not come up"; continue; }
  tovra_start
  await 30 probe rect panel >/dev/null || { fail "$name: no panel"; continue; }
  read -r cl ct cr cb <<<"$(probe client game)"
  cw=$((cr - cl)) ch=$((cb - ct))
  [ "$cw x $ch" = "${size%x*} x ${size#*x}" ] || fail "$name: the game's client is $cw x $ch"
  await_is 15 "$((cl + 20)) $((ct + 60))" panel_xy || fail "$name: the panel did not follow the game: $(panel_xy)"
  if [ "$moved" = first ]; then
    read -r px py <<<"$(panel_xy)"
    drag_panel $((px + 300)) $((py + 20)) 300 20 || fail "$name: the panel did not move"
  fi
  await 5 panel_on_screen || fail "$name: the panel is not on the screen"
  game_cmd game front
  await 5 eval '! status_is "游戏不在前台 · 暂停采集"' || fail "$name: the game is not in front: $(probe foreground)"
  read -r px py _ <<<"$(probe rect panel)"
  before="$(status_title)"

  # a. From the hotkey with the game in front: the overlay over the client,
  # its box, the game where the panel stood; Esc changes nothing.
  game_cmd game front
  xdotool key ctrl+alt+F9
  if await 5 probe rect calibration >/dev/null; then
    [ "$(probe rect calibration)" = "$cl $ct $cr $cb" ] || fail "$name: overlay at $(probe rect calibration), client $cl $ct $cr $cb"
    await 5 overlay_in_front || fail "$name: the overlay is not in front"
    grab "$work/$name-frozen.png"
    [ "$(pixel_at "$work/$name-frozen.png" $((cl + 25)) $((ct + 80)))" = "$box_rgb" ] || fail "$name: no instruction box"
    # Below the box, where the panel stood, the frozen picture is the game's.
    l=$((px > cl ? px : cl)) t=$((py > ct + 90 ? py : ct + 90))
    r=$((px + 1120 < cr ? px + 1120 : cr)) b=$((py + 650 < cb ? py + 650 : cb))
    if [ $l -lt $r ] && [ $t -lt $b ]; then
      pixels game "$work/$name-frozen.png" "$work/$name.png" $l $t $r $b $cl $ct || fail "$name: the frozen picture shows our panel"
    fi
    xdotool key Escape
    await 5 eval '! probe rect calibration >/dev/null' || fail "$name: Esc did not close the overlay"
    await 5 panel_on_screen || fail "$name: the panel is not back after Esc"
    [ -z "$(saved_grid)" ] || fail "$name: Esc wrote a grid"
    [ "$(status_title)" = "$before" ] || fail "$name: Esc changed the status to '$(status_title)'"
  else
    fail "$name: Ctrl+Alt+F9 opened no overlay"
  fi

  # b. From the menu: a drag under 80 x 40 is refused and the panel returns.
  menu_item 1
  if await 5 probe rect calibration >/dev/null; then
    [ "$(probe rect calibration)" = "$cl $ct $cr $cb" ] || fail "$name: overlay (menu) at $(probe rect calibration)"
    await 5 overlay_in_front || fail "$name: the overlay (menu) is not in front"
    grab "$work/$name-menu.png"
    [ "$(pixel_at "$work/$name-menu.png" $((cl + 25)) $((ct + 80)))" = "$box_rgb" ] || fail "$name: no instruction box (menu)"
    drag $((cl + 300)) $((ct + 300)) $((cl + 370)) $((ct + 330))
    await 5 eval '! probe rect calibration >/dev/null' || fail "$name: the overlay stayed after a small drag"
    # The next capture may put its own status over it at once (the panel
    # over the card); the diagnostic log keeps every status the panel showed.
    await 5 grep -aqF "校准范围无效" "$diagnostic_log" || fail "$name: a small drag: '$(status_title)'"
    await 5 panel_on_screen || fail "$name: the panel is not back after the refused drag"
    [ -z "$(saved_grid)" ] || fail "$name: a refused drag wrote a grid"
  else
    fail "$name: the menu opened no overlay"
  fi

  # c. From the hotkey again: a drag around the moved card saves its grid.
  IFS=, read -r l0 t0 _ _ <<<"$(cell "$iw" "$ih" 0)"
  IFS=, read -r _ _ r7 b7 <<<"$(cell "$iw" "$ih" 7)"
  game_cmd game front
  xdotool key ctrl+alt+F9
  if await 5 probe rect calibration >/dev/null; then
    await 5 overlay_in_front || fail "$name: the overlay is not in front"
    drag_press $((cl + l0)) $((ct + t0)) $((cl + r7)) $((ct + b7))
    grab "$work/$name-drag.png"
    [ "$(pixel_at "$work/$name-drag.png" $((cl + (l0 + r7) / 2)) $((ct + t0)))" = "$drag_frame_rgb" ] ||
      fail "$name: no drag rectangle on the screen"
    drag_release
    await 5 eval '! probe rect calibration >/dev/null' || fail "$name: the overlay stayed after the drag"
    await 5 eval '[ -n "$(saved_grid)" ]' || fail "$name: no grid saved"
    python3 - "$(saved_grid)" "$l0" "$t0" "$r7" "$b7" "$cw" "$ch" <<'PY' || fail "$name: saved grid '$(saved_grid)'"
import sys
g = [float(v) for v in sys.argv[1].split(",")]
l, t, r, b, w, h = map(int, sys.argv[2:])
sx, sy = (r - l) / 3.866 / w, (b - t) / 1.945 / h
want = [l / w, t / h, sx, sy, 0.866 * sx, 0.945 * sy]
sys.exit(0 if len(g) == 6 and all(abs(a - x) < 1e-5 for a, x in zip(g, want)) else 1)
PY
    game_cmd game front
    if [ "$moved" = after ]; then
      await 5 status_is "浮窗挡住了采样区域" || fail "$name: panel over the card: '$(status_title)'"
      read -r px py _ <<<"$(probe rect panel)"
      # Partly off the screen's left edge: a small game leaves no room beside its card.
      drag_panel $((px + 300)) $((py + 20)) 0 20 || fail "$name: the panel did not move away"
      game_cmd game front
    fi
    await 8 status_is "实时截图 · 截到 8 个英雄槽" || fail "$name: after calibration: '$(status_title)', panel at $(probe rect panel)"
    read -r px py _ <<<"$(probe rect panel)"
    grab "$work/$name-after.png"
    # The candidates as cut from the calibrated grid: the screenshot's cells.
    pixels cells "$work/$name-after.png" "$work/$name.png" "$px" "$py" $(cells_arg "$iw" "$ih" "" 0 1 2 3 4 5 6 7) ||
      fail "$name: the candidates are not the moved card's cells"
    # A click on candidate 2 frames the moved cell in the game.
    click_panel $((714 + 140 + 32)) $((102 + 32))
    grid="$(saved_grid)"
    IFS=, read -r l t r b <<<"$(cell "$cw" "$ch" 2 "$grid")"
    want="$((cl + l - 7)) $((ct + t - 7)) $((cl + r + 7)) $((ct + b + 7))"
    await_is 5 "$want" probe rect cue ||
      fail "$name: cue at '$(probe rect cue)', wanted $want (cell '$(cell "$cw" "$ch" 2 "$grid")' of grid '$grid')"
  else
    fail "$name: the second Ctrl+Alt+F9 opened no overlay"
  fi
  cp "$work"/$name-*.png "$root/build/windows/" 2>/dev/null
  probe close >/dev/null
  await 10 eval '! kill -0 $tovra_pid 2>/dev/null' || fail "$name: tovra.exe did not end"
  game_cmd game close
  wait "$game_pid_game" 2>/dev/null
done

if [ $failures -ne 0 ]; then
  echo "$failures calibration scenario check(s) failed" >&2
  exit 1
fi
echo "calibration scenarios passed"
