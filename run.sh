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
echo "JSON files are in out/."
