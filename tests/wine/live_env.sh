#!/usr/bin/env bash
# Sourced by the scripts that run tovra.exe beside the fake game: the live
# scenarios, the live benchmarks and ./run.sh. They share one prefix of their
# own whose default desktop is a 1920x1080 Wine virtual desktop, so that every
# program (tovra.exe, fake_game.exe, the probe) lives on one desktop where Wine,
# not X, decides focus and z-order. The other Wine tests keep their prefix
# without a virtual desktop.
#
# Needs LIVE_BIN (the folder with tovra.exe, fake_game.exe, panel_probe.exe)
# and LIVE_WORK (a scratch folder) before sourcing.
_live_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX_OVERRIDE="${TOVRA_WINE_ROOT:-$_live_root/build/wine}/live-prefix"
source "$_live_root/tests/wine/wine_env.sh" || return 1
if [ ! -f "$WINEPREFIX/.tovra-live-desktop" ]; then
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1920x1080 /f >/dev/null 2>&1
  touch "$WINEPREFIX/.tovra-live-desktop"
fi

# The probe's C runtime writes text-mode lines ending in CR LF.
probe() {
  wine "$LIVE_BIN/panel_probe.exe" "$@" 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

live_ini() {
  local localappdata
  localappdata="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*AppData/Local' | head -n 1)"
  printf '%s/Tovra/prototype.ini' "$localappdata"
}

# A configured start: the platform folder is known, so no dialog opens. The
# simulated game has no picks, so the capture is not switched off by a pick.
live_configure() {
  rm -rf "$LIVE_WORK/platform"
  "$_live_root/build/native/log_sim" "$LIVE_WORK/platform" --picks 0 >/dev/null || return 1
  local ini
  ini="$(live_ini)"
  mkdir -p "$(dirname "$ini")"
  printf '[platform]\r\nlogRoot=%s\r\n' "$(zpath "$LIVE_WORK/platform/bins/log")" >"$ini"
}

# game_start NAME IMAGE [fake_game arguments...]: the control file is $LIVE_WORK/NAME.ctl.
game_start() {
  local name="$1" image="$2"
  shift 2
  rm -f "$LIVE_WORK/$name.ctl" "$LIVE_WORK/$name.ctl.ack"
  wine "$LIVE_BIN/fake_game.exe" --image "$(zpath "$image")" --control "$(zpath "$LIVE_WORK/$name.ctl")" "$@" \
    >/dev/null 2>&1 &
  eval "game_pid_$name=$!"
}

# game_cmd NAME COMMAND...: runs the commands, waits up to 5 s for their acks;
# fails unless every one answered "ok".
game_cmd() {
  local name="$1"
  shift
  local ack="$LIVE_WORK/$name.ctl.ack" before=0 i
  [ -f "$ack" ] && before=$(wc -l <"$ack")
  printf '%s\n' "$@" >"$LIVE_WORK/$name.ctl.tmp"
  mv "$LIVE_WORK/$name.ctl.tmp" "$LIVE_WORK/$name.ctl"
  for i in $(seq 1 100); do
    if [ -f "$ack" ] && [ "$(wc -l <"$ack")" -ge $((before + $#)) ]; then
      ! tail -n $# "$ack" | grep -q '^error '
      return
    fi
    sleep 0.05
  done
  return 1
}

tovra_start() {
  wine "$LIVE_BIN/tovra.exe" "$@" >/dev/null 2>&1 &
  tovra_pid=$!
}

# A configured start of tovra.exe beside the fake game "game" showing IMAGE.
live_bring_up() {  # IMAGE
  live_configure || { echo "log_sim failed" >&2; return 1; }
  game_start game "$1"
  await 30 probe rect game >/dev/null || { echo "the fake game did not come up" >&2; return 1; }
  tovra_start
  await 30 probe rect panel >/dev/null || { echo "tovra.exe showed no panel" >&2; return 1; }
}


status_title() { probe status | head -n 1; }
status_is() { [ "$(status_title)" = "$1" ]; }
status_has() { case "$(status_title)" in *"$1"*) return 0 ;; esac; return 1; }

# The Linux pid of a Wine program that this script started, by its command line.
unix_pid_of() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q "$1" && { basename "$p"; return 0; }
  done
  return 1
}

# The wineserver of our prefix: it runs in a folder named server-DEV-INODE of
# the prefix (below a private temporary folder), as wineserver or wineserver64.
wineserver_pid() {
  local key p
  key="$(printf '/server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")"
  for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    case "$(readlink "$p/cwd" 2>/dev/null)" in *"$key") basename "$p"; return 0 ;; esac
  done
  return 1
}

# user+system CPU ticks of a pid, from /proc/PID/stat.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

grab() { import -window root "$1" 2>/dev/null; }

# The panel as the screen shows it, not as Win32 says: its title band's
# background at 500,20 in the panel (logical units at 96 DPI). A panel that is
# shown but stacked under another window is not on the screen.
panel_on_screen() {
  local px py c
  read -r px py _ <<<"$(probe rect panel)" || return 1
  grab "$LIVE_WORK/on-screen.png" || return 1
  c="$(convert "$LIVE_WORK/on-screen.png" -format "%[pixel:p{$((px + 500)),$((py + 20))}]" info:)"
  [ "$c" = "srgb(22,27,27)" ]
}
# The overlay in front, with the keyboard: Esc goes to it from then on.
overlay_in_front() { probe foreground | grep -q '^TovraHeroCalibration '; }

# Ends what the script started: the panel and the games by their own close,
# then the prefix's wineserver (and with it anything left in the prefix).
live_down() {
  probe close >/dev/null
  local v
  for v in ${!game_pid_*}; do game_cmd "${v#game_pid_}" close >/dev/null 2>&1; done
  wineserver -k >/dev/null 2>&1 || true
}

# Driving the panel and the overlay as a player does. Panel-relative points
# are logical units at 96 DPI.
panel_xy() { probe rect panel | awk '{ print $1, $2 }'; }
click_panel() {  # x y
  local px py
  read -r px py <<<"$(panel_xy)"
  xdotool mousemove $((px + $1)) $((py + $2)) click 1
}
menu_item() {  # i: open the menu, then click item i
  click_panel 998 20
  sleep 0.3
  click_panel 1009 $((42 + 31 * $1 + 15))
}
# What a player would see, for a failure's message: whether the panel is on
# the screen, the window in front, and which window a click on the panel's
# menu button reaches. The screen as it was is kept as state.png in the work
# folder.
screen_state() {
  local on=no px py
  panel_on_screen && on=yes
  cp "$LIVE_WORK/on-screen.png" "$LIVE_WORK/state.png" 2>/dev/null
  read -r px py <<<"$(panel_xy)"
  printf 'panel on the screen: %s, in front: %s, a click on its menu button reaches: %s' "$on" \
    "$(probe foreground)" "$(probe at $((px + 998)) $((py + 20)))"
}
# drag_press X1 Y1 X2 Y2: the button goes down at the first point and the
# pointer moves to the second as a hand moves it; drag_release lets go. The
# pointer arrives at the start before the button goes down, so that Wine has
# seen it over the window it presses.
drag_press() {
  xdotool mousemove $(($1 + 6)) $(($2 + 6))
  sleep 0.1
  xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.3
  local i
  for i in 1 2 3 4; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
    sleep 0.1
  done
  sleep 0.3
}
drag_release() { xdotool mouseup 1; }
drag() { drag_press "$@" && drag_release; }
# drag_panel X1 Y1 X2 Y2: drags the title band and waits for the panel to move.
drag_panel() {
  local from
  from="$(panel_xy)"
  drag "$@"
  await 3 _panel_moved_from "$from"
}
_panel_moved_from() { [ "$(panel_xy)" != "$1" ]; }
# The cell's rectangle on a W x H client: W H INDEX [GRID] -> l,t,r,b
# It needs no window, only a Wine process; once such a process printed
# nothing, so a failure says so on stderr instead of leaving an empty
# rectangle to be read as 0,0,0,0.
cell() {
  local out rc
  out="$(probe cell "$@")"
  rc=$?
  [ -n "$out" ] || echo "cell $*: panel_probe.exe exited $rc and printed nothing" >&2
  tr ' ' ',' <<<"$out"
}
# W H GRID SLOT... -> SLOT=l,t,r,b ... (GRID "" for the default)
cells_arg() {
  local w="$1" h="$2" grid="$3"
  shift 3
  local s
  for s in "$@"; do printf '%s=%s ' "$s" "$(cell "$w" "$h" "$s" $grid)"; done
}
# The grid that the last calibration saved, or nothing.
saved_grid() { tr -d '\000\r' <"$(live_ini)" | grep -a '^grid=' | cut -d= -f2; }
# The colour of one screen pixel in a grab, as srgb(r,g,b).
pixel_at() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
