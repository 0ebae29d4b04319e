#!/usr/bin/env bash
# tovra.exe --session under Wine against the native build's output.
#   tests/wine/session_scenarios.sh path/to/tovra.exe
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
native="$root/build/native"
for tool in log_sim tovra-cli; do
  [ -x "$native/$tool" ] || { echo "needs $native/$tool: build the native preset first" >&2; exit 1; }
done
exec bash "$root/tests/session_scenarios.sh" "$native/log_sim" --wine --reference "$native/tovra-cli" \
  -- "$root/tests/wine/wine_run.sh" "$1"
