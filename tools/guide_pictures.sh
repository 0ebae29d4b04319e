#!/usr/bin/env bash
# Makes the pictures of docs/guide-zh.md from our own programs, never by hand:
#   docs/guide/panel.png         tovra.exe --preview of the sample screenshot and
#                                a simulated ten-player game (log_sim)
#   docs/guide/command-card.png  the sample screenshot's command card with the
#                                rectangle to drag in calibration, placed by the
#                                default grid's numbers
#   docs/guide/live.png          the live demo of tools/fake_game/live_demo.sh:
#                                our fake game, tovra.exe beside it, a cue
#                                framing a candidate
# Needs the windows build (tovra, fake_game, panel_probe) and build/native/log_sim.
# It runs Wine, so run it
# under the build lock, with -o so that Xvfb does not keep the lock:
#   flock -o /tmp/tovra-build.lock tools/guide_pictures.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
sample=assets/samples/hero_select_1920x1080.png
dest=docs/guide
for need in build/windows/tovra.exe build/windows/fake_game.exe build/windows/panel_probe.exe \
  build/native/log_sim "$sample"; do
  [ -e "$need" ] || { echo "guide_pictures: $need is missing (build the windows and native presets)" >&2; exit 1; }
done
work="$(mktemp -d)"
mkdir -p "$dest"
source tests/wine/wine_env.sh
trap 'tovra_wine_down; rm -rf "$work"' EXIT
win() { printf 'Z:%s' "${1//\//\\}"; }
# PNGs without time chunks, so that an unchanged picture is an unchanged file.
png() { convert "$1" -alpha off -strip -define png:exclude-chunks=date,time "$2"; }

# The panel in the middle of hero selection: two teammates have picked, the
# player (the third human, slot 3) has not, so the own row shows candidates.
build/native/log_sim "$work/platform" --picks 2 --local 2 --seed 3 >/dev/null
timeout 60 wine build/windows/tovra.exe --preview "$(win "$root/$sample")" "$(win "$work/panel.bmp")" \
  "$(win "$work/platform/bins/log")"
png "$work/panel.bmp" "$dest/panel.png"
echo "guide_pictures: wrote $dest/panel.png ($(identify -format '%wx%h' "$dest/panel.png"))"

# The calibration rectangle: the outer edge of the top two rows under the
# default grid (origin 0.77265, 0.7824; steps 0.0546, 0.0713; cell 0.0473 x
# 0.0674), that is 3 steps plus a cell wide and 1 step plus a cell high.
read -r w h <<<"$(identify -format '%w %h' "$sample")"
read -r x0 y0 x1 y1 cx cy cw ch <<<"$(python3 - "$w" "$h" <<'EOF'
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
ox, oy, sx, sy, cw, ch = 0.77265, 0.7824, 0.0546, 0.0713, 0.0473, 0.0674
x0, y0 = ox * w, oy * h
x1, y1 = x0 + 3 * sx * w + cw * w, y0 + sy * h + ch * h
# The crop shows the whole command card with the button row and some margin.
cx, cy = int(x0 - 0.02 * w), int(y0 - 0.03 * h)
print(round(x0), round(y0), round(x1), round(y1), cx, cy, min(w, int(x1 + 0.02 * w)) - cx, h - cy)
EOF
)"
convert "$sample" -fill none -stroke '#9BD7AD' -strokewidth 3 -draw "rectangle $x0,$y0 $x1,$y1" \
  -crop "${cw}x${ch}+${cx}+${cy}" +repage "$work/card.png"
png "$work/card.png" "$dest/command-card.png"
echo "guide_pictures: wrote $dest/command-card.png (${cw}x${ch})"

# The live demo brings up its own display and prefix.
tools/fake_game/live_demo.sh "$work/live.png"
convert "$work/live.png" -resize 1280x "$work/live-small.png"
png "$work/live-small.png" "$dest/live.png"
echo "guide_pictures: wrote $dest/live.png"
