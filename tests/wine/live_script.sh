# Sourced first by the scripts that drive tovra.exe beside the fake game, with
# the path of tovra.exe: it needs the native tools, sets root, native and work
# (the script's scratch folder, gone at exit with the prefix's programs),
# brings in live_env.sh and counts failures.
#   source "$(dirname "$0")/live_script.sh" path/to/tovra.exe
source "$(dirname "${BASH_SOURCE[0]}")/script_common.sh" make_screenshot log_sim
LIVE_BIN="$(cd "$(dirname "$1")" && pwd)"
LIVE_WORK="$(mktemp -d)"
source "$root/tests/wine/live_env.sh" || exit 1
trap 'live_down; rm -rf "$LIVE_WORK"' EXIT
work="$LIVE_WORK"
pixels() { python3 "$root/tests/wine/live_pixels.py" "$@"; }
