#!/usr/bin/env bash
# What a live game costs tovra.exe under Wine, beside a fake game that does not
# change: CPU time over an idle period (from /proc, user+system, with the
# wineserver and the X server apart), then a soak of forced capture and paint
# cycles that must end with the capture still working and the GDI objects of
# the process where they started.
#   bench/wine/live_bench.sh [--seconds 60] [--cycles 20000] [--bin build/windows]
# Prints its figures; exits 1 when the soak finds a leak or a broken capture.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds=60
cycles=20000
bin="$root/build/windows"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --cycles) cycles="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--cycles N] [--bin DIR]" >&2; exit 2 ;;
  esac
done
for f in "$bin/tovra.exe" "$bin/fake_game.exe" "$bin/panel_probe.exe" "$root/build/native/make_screenshot" \
  "$root/build/native/log_sim"; do
  [ -x "$f" ] || { echo "needs $f: build the windows and native presets first" >&2; exit 2; }
done
LIVE_BIN="$(cd "$bin" && pwd)"
LIVE_WORK="$(mktemp -d)"
source "$root/tests/wine/live_env.sh" || exit 2
trap 'live_down; rm -rf "$LIVE_WORK"' EXIT

"$root/build/native/make_screenshot" "$LIVE_WORK/a.png" --cells 0,1,2,3,4 --seed 11
"$root/build/native/make_screenshot" "$LIVE_WORK/b.png" --cells 0,1,5 --seed 12
live_bring_up "$LIVE_WORK/a.png" || exit 2
if ! await 30 status_is "实时截图 · 截到 5 个英雄槽"; then
  echo "tovra.exe did not capture the fake game: '$(status_title)'" >&2
  exit 2
fi

hz="$(getconf CLK_TCK)"
exe_pid="$tovra_pid"
server_pid="$(wineserver_pid)"
x_pid="$(cat "$TOVRA_WINE_ROOT/xvfb.pid")"
sleep 2  # past start-up work and the first detections
declare -A t0
for who in exe_pid server_pid x_pid; do t0[$who]="$(cpu_ticks "${!who}")"; done
start="$(date +%s.%N)"
sleep "$seconds"
end="$(date +%s.%N)"
report() {  # label pid-variable
  local ticks=$(($(cpu_ticks "${!2}") - t0[$2]))
  awk -v l="$1" -v t="$ticks" -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { c = t / hz; w = e - s; printf "%-26s %7.2f s CPU in %5.1f s = %5.2f%% of one core\n", l, c, w, 100 * c / w }'
}
echo "idle live game, stable picture, ${seconds} s:"
report "tovra.exe (user+sys)" exe_pid
report "wineserver (apart)" server_pid
report "Xvfb (apart)" x_pid
status_is "实时截图 · 截到 5 个英雄槽" || echo "warning: status at the end '$(status_title)'"

gdi_before="$(probe gdi)"
soak_start="$(date +%s.%N)"
probe soak "$cycles" >"$LIVE_WORK/soak.log"
soak_rc=$?
soak_end="$(date +%s.%N)"
gdi_after="$(probe gdi)"
soak_status="$(grep '^status ' "$LIVE_WORK/soak.log" | cut -d' ' -f2-)"
# Still capturing: a new picture is found after the soak.
game_cmd game "picture $(zpath "$LIVE_WORK/b.png")"
if await 10 status_is "实时截图 · 截到 3 个英雄槽"; then after="works"; else after="BROKEN ('$(status_title)')"; fi
echo "soak of $cycles forced capture+paint cycles:"
awk -v n="$cycles" -v s="$soak_start" -v e="$soak_end" \
  'BEGIN { printf "  %.1f s, %.2f ms a cycle\n", e - s, 1000 * (e - s) / n }'
grep '^cycle ' "$LIVE_WORK/soak.log" | awk 'NR == 1 || $2 % 5000 == 0 { printf "  after %6d cycles: %s GDI objects\n", $2, $4 }'
echo "  GDI objects before $gdi_before, after $gdi_after (change $((gdi_after - gdi_before)))"
echo "  status at the end: $soak_status"
echo "  capture after the soak: $after"
# A handful of objects may come and go with the cache of fonts and brushes; a
# leak per cycle shows as thousands.
if [ $soak_rc -ne 0 ] || [ $((gdi_after - gdi_before)) -gt 16 ] || [ "$after" != works ] ||
  [ "${soak_status#实时截图 · 截到}" = "$soak_status" ]; then
  echo "SOAK FAILED" >&2
  exit 1
fi
