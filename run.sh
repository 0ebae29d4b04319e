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
echo
echo "JSON files are in out/."
