# Sourced first by the Wine scenario scripts, with the native tools the script
# runs: sets root and native, stops with a clear message unless those tools
# are built, and counts failures with fail.
#   source "$(dirname "$0")/script_common.sh" TOOL...
#   source "$(dirname "$0")/script_common.sh" --    (no tools: without an
#     argument a sourced file sees the script's own arguments)
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
native="$root/build/native"
for tool in "$@"; do
  [ "$tool" = -- ] && continue
  [ -x "$native/$tool" ] || { echo "needs $native/$tool: build the native preset first" >&2; exit 1; }
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
