#!/usr/bin/env bash
# tovra.exe --test under Wine, with the native build as the reference: both
# must write the same JSON for every screenshot.
#   tests/wine/selftest_scenarios.sh path/to/tovra.exe
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
native="$root/build/native"
for tool in make_screenshot tovra-cli; do
  [ -x "$native/$tool" ] || { echo "needs $native/$tool: build the native preset first" >&2; exit 1; }
done
exec bash "$root/tests/selftest_scenarios.sh" "$native/make_screenshot" --wine --reference "$native/tovra-cli" \
  -- "$root/tests/wine/wine_run.sh" "$1"
