#!/usr/bin/env bash
# The demo on the bundled sample screenshots: builds both programs, then runs
# the detection self-test with tovra.exe under Wine and with tovra-cli, and
# prints what each wrote.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_deps.sh

cmake --preset native >/dev/null
cmake --build --preset native
cmake --preset windows >/dev/null
cmake --build --preset windows

mkdir -p out
user_display="${DISPLAY:-}"
source tests/wine/wine_env.sh
trap tovra_wine_down EXIT

for shot in assets/samples/*; do
  name="$(basename "${shot%.*}")"
  echo
  echo "### $shot"
  winshot="Z:${PWD//\//\\}\\${shot//\//\\}"
  winout="Z:${PWD//\//\\}\\out\\$name.exe.json"
  set +e
  wine build/windows/tovra.exe --test "$winshot" "$winout"
  exe_rc=$?
  build/native/tovra-cli --test "$shot" "out/$name.cli.json"
  cli_rc=$?
  set -e
  echo "tovra.exe --test (Wine), exit $exe_rc:"
  [ -f "out/$name.exe.json" ] && cat "out/$name.exe.json"
  echo "tovra-cli --test, exit $cli_rc:"
  [ -f "out/$name.cli.json" ] && cat "out/$name.cli.json"
done
# A sample game as the platform logs it, and what both programs make of it.
rm -rf out/platform
build/native/log_sim out/platform --picks 7 --seed 3 >/dev/null
echo
echo "### session diagnostic on a simulated ten-player game (out/platform/bins/log)"
wine build/windows/tovra.exe --session "Z:${PWD//\//\\}\\out\\platform\\bins\\log" "Z:${PWD//\//\\}\\out\\session.exe.json" || true
build/native/tovra-cli --session out/platform/bins/log out/session.cli.json || true
echo "tovra.exe --session (Wine):"
cat out/session.exe.json
echo "tovra-cli --session:"
cat out/session.cli.json
echo
echo "### the panel for the sample screenshot and that game (tovra.exe --preview)"
sample=assets/samples/hero_select_1920x1080.png
wine build/windows/tovra.exe --preview "Z:${PWD//\//\\}\\${sample//\//\\}" "Z:${PWD//\//\\}\\out\\preview.bmp" \
  "Z:${PWD//\//\\}\\out\\platform\\bins\\log" || true
if [ -f out/preview.bmp ]; then
  # The fourth byte of each pixel is whatever GDI left there; the PNG copy is opaque.
  convert out/preview.bmp -alpha off out/preview.png
  echo "wrote out/preview.bmp and out/preview.png ($(identify -format '%wx%h' out/preview.png 2>/dev/null || echo '?'))"
else
  echo "tovra.exe --preview wrote no file" >&2
fi
echo
echo "### the live game: fake game, captured candidates and the cue (out/live.png)"
if tools/fake_game/live_demo.sh out/live.png; then
  echo "wrote out/live.png"
else
  echo "the live demo wrote no picture" >&2
fi
echo
echo "### calibration: the overlay over the fake game mid-drag (out/calibration.png)"
if tools/fake_game/calibration_demo.sh out/calibration.png; then
  echo "wrote out/calibration.png"
else
  echo "the calibration demo wrote no picture" >&2
fi
echo
echo "### two teammates in one room (tovra-room on loopback, two Wine sessions): out/room.png"
rm -f out/room.png
if bash tests/wine/room_scenarios.sh build/windows/tovra.exe "$PWD/out/room.png"; then
  echo "wrote out/room.png: left A's screen (its game with the cue B's hint raised, under its panel with B's"
  echo "candidates), right B's screen (its panel with A's candidates)"
else
  echo "the room scenario failed; see above" >&2
fi
echo
echo "Files are in out/."
if [ -n "$user_display" ]; then
  echo "Opening the live panel in screenshot test mode on $user_display (close it with its × or the tray menu)."
  DISPLAY="$user_display" wine build/windows/tovra.exe --image "Z:${PWD//\//\\}\\${sample//\//\\}" &
  trap - EXIT
fi
