#!/usr/bin/env bash
# tovra.exe --session under Wine against the native build's output.
#   tests/wine/session_scenarios.sh path/to/tovra.exe
set -u
source "$(dirname "$0")/script_common.sh" log_sim tovra-cli
exec bash "$root/tests/session_scenarios.sh" "$native/log_sim" --wine --reference "$native/tovra-cli" \
  -- "$root/tests/wine/wine_run.sh" "$1"
