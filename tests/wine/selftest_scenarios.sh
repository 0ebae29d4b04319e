#!/usr/bin/env bash
# tovra.exe --test under Wine, with the native build as the reference: both
# must write the same JSON for every screenshot.
#   tests/wine/selftest_scenarios.sh path/to/tovra.exe
set -u
source "$(dirname "$0")/script_common.sh" make_screenshot tovra-cli
exec bash "$root/tests/selftest_scenarios.sh" "$native/make_screenshot" --wine --reference "$native/tovra-cli" \
  -- "$root/tests/wine/wine_run.sh" "$1"
