#!/usr/bin/env bash
# The live game as a player sees it, for ./run.sh: the fake game in hero
# selection with a sample screenshot, tovra.exe started normally beside it,
# one click on a captured candidate, and a grab of the whole screen.
#   tools/fake_game/live_demo.sh OUTPUT.png [SCREENSHOT]
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$1"
shot="${2:-$root/assets/samples/hero_select_1920x1080.png}"
LIVE_BIN="$root/build/windows"
LIVE_WORK="$(mktemp -d)"
source "$root/tests/wine/live_env.sh" || exit 1
trap 'live_down; rm -rf "$LIVE_WORK"' EXIT

live_bring_up "$shot" || exit 1
if ! await 30 status_has "实时截图 · 截到"; then
  echo "live demo: nothing captured, status '$(status_title)'" >&2
  exit 1
fi
echo "status: $(probe status | tr '\n' ' ')"
read -r px py _ <<<"$(probe rect panel)"
# The second local candidate (logical 784,102-848,166 on the panel at 96 DPI).
xdotool mousemove $((px + 816)) $((py + 134)) click 1
if ! await 5 probe rect cue >/dev/null; then
  echo "live demo: the click showed no cue" >&2
  exit 1
fi
cue="$(probe rect cue)"
echo "cue window at $cue"
# The window shows before its first paint reaches the screen: grab until the
# frame is there (as the scenario checks it), then keep that picture.
framed() {
  grab "$LIVE_WORK/screen.png" &&
    python3 "$root/tests/wine/live_pixels.py" cue "$LIVE_WORK/screen.png" "$shot" $cue 2>/dev/null
}
await 8 framed || echo "live demo: the cue's frame did not show in the grabs" >&2
convert "$LIVE_WORK/screen.png" -alpha off "$out"
