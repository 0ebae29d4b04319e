#!/usr/bin/env bash
# CPU time of the running client under Wine while the platform keeps logging:
# a large simulated game folder, tovra.exe started normally on it (a saved
# platform path, the panel up), then log_sim appending about 5 KB a second to
# the game for SECONDS while the client's CPU time is sampled. Each exe given
# is measured in turn, each on a freshly written folder, so a build before a
# change can be compared with one after it.
#   bench/run_client_cpu.sh [--seconds N] [--mib M] EXE [EXE...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
native="$here/build/native"
seconds=60
mib=64
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --mib) mib="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--seconds N] [--mib M] EXE [EXE...]" >&2; exit 2; }
[ -x "$native/log_sim" ] || { echo "build the native preset first (log_sim)" >&2; exit 1; }
source "$here/tests/wine/wine_env.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
noise=$(python3 -c "print($mib * 0.75)")
hz=$(getconf CLK_TCK)
localappdata="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*AppData/Local' | head -n 1)"
ini="$localappdata/Tovra/prototype.ini"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }  # user + system
# The Linux process that runs the exe (Wine renames it after the exe).
exe_pid() {
  local name pid
  name="$(basename "$1")"
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] && { echo "$pid"; return 0; }
  done
  return 1
}
# Our prefix's server (wineserver or wineserver64); other prefixes have their own.
wineserver_pid() {
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    case "$(cat "/proc/$pid/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

for exe in "$@"; do
  probe="$(dirname "$exe")/panel_probe.exe"
  rm -rf "$work/platform"
  "$native/log_sim" "$work/platform" --picks 8 --noise-mb "$noise" --long-lines 16000 >/dev/null
  mkdir -p "$(dirname "$ini")"
  printf '[platform]\r\nlogRoot=%s\r\n' "$(zpath "$work/platform/bins/log")" >"$ini"
  wine "$exe" >/dev/null 2>&1 &
  launcher=$!
  for _ in $(seq 1 150); do
    wine "$probe" visible >/dev/null 2>&1 && break
    sleep 0.2
  done
  pid="$(exe_pid "$exe")" || { echo "$exe: no running process" >&2; kill "$launcher" 2>/dev/null; continue; }
  server="$(wineserver_pid || echo 0)"
  # The first poll reads the whole folder; measure the steady state after it.
  sleep 15
  t0=$(ticks "$pid"); s0=$(ticks "$server"); start=$(date +%s.%N)
  "$native/log_sim" "$work/platform" --append "$seconds" --keep >/dev/null
  t1=$(ticks "$pid"); s1=$(ticks "$server"); end=$(date +%s.%N)
  wine "$probe" close >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.2; done
  kill "$launcher" 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  python3 - "$exe" "$t0" "$t1" "$s0" "$s1" "$start" "$end" "$hz" "$(du -sb "$work/platform/bins/log" | cut -f1)" <<'PY'
import sys
exe, t0, t1, s0, s1, start, end, hz, size = sys.argv[1:]
wall = float(end) - float(start)
cpu = (float(t1) - float(t0)) / float(hz)
server = (float(s1) - float(s0)) / float(hz)
print(f"{exe}")
print(f"  folder {int(size) / 1048576:.1f} MiB, appending for {wall:.1f} s")
print(f"  tovra.exe CPU: {cpu:7.2f} s = {100 * cpu / wall:6.2f} % of one core")
print(f"  wineserver CPU: {server:6.2f} s = {100 * server / wall:6.2f} % of one core")
PY
done
