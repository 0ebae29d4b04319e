# Sourced first by the Wine scenario scripts, with the native tools the script
# runs: sets root and native, stops with a clear message unless those tools
# are built, and counts failures with fail.
#   source "$(dirname "$0")/script_common.sh" TOOL...
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
native="$root/build/native"
for tool in "$@"; do
  [ -x "$native/$tool" ] || { echo "needs $native/$tool: build the native preset first" >&2; exit 1; }
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
