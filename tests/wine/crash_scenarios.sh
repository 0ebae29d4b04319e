#!/usr/bin/env bash
# A crash on the user-interface thread and in a worker writes a minidump
# under %LOCALAPPDATA%\Tovra\crash\ and names it in a message box; the shipped
# exe has no way to be told to crash.
#   tests/wine/crash_scenarios.sh path/to/tovra.exe
set -u
exe="$1"
source "$(dirname "$0")/script_common.sh" --
source "$root/tests/wine/wine_env.sh" || exit 1
test_exe="$(dirname "$exe")/tovra_test.exe"
probe="$(dirname "$exe")/panel_probe.exe"
shot="$root/assets/samples/hero_select_1280x720.bmp"
localappdata="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*AppData/Local' | head -n 1)"
[ -n "$localappdata" ] || { echo "no AppData/Local in the prefix" >&2; exit 1; }
crashdir="$localappdata/Tovra/crash"

for where in ui worker; do
  rm -rf "$crashdir"
  TOVRA_TEST_CRASH=$where timeout 60 wine "$test_exe" --image "$(zpath "$shot")" >/dev/null 2>&1 &
  app=$!
  box=""
  for _ in $(seq 1 150); do
    box="$(wine "$probe" errorbox 2>/dev/null)" && break
    sleep 0.2
  done
  wait "$app" 2>/dev/null
  dump="$(ls "$crashdir"/tovra-*.dmp 2>/dev/null | head -n 1)"
  if [ -z "$dump" ]; then
    fail "$where crash: no dump in $crashdir"
    continue
  fi
  [ "$(head -c 4 "$dump")" = "MDMP" ] || fail "$where crash: $dump is not a minidump"
  [ "$(stat -c %s "$dump")" -gt 1024 ] || fail "$where crash: $dump is too small"
  case "$box" in
    *"错误报告已保存到"*"$(basename "$dump")"*) ;;
    *) fail "$where crash: the box does not name the dump: '$box'" ;;
  esac
done

# The shipped exe ignores the request and opens the panel as usual, and its
# diagnostic log tells the run from start to stop.
rm -rf "$crashdir"
log="$localappdata/Tovra/tovra.log"
rm -f "$log" "$log.1"
TOVRA_TEST_CRASH=ui timeout 60 wine "$exe" --image "$(zpath "$shot")" >/dev/null 2>&1 &
app=$!
up=0
for _ in $(seq 1 100); do
  wine "$probe" visible >/dev/null 2>&1 && { up=1; break; }
  sleep 0.2
done
[ $up = 1 ] || fail "the shipped exe did not open its panel"
wine "$probe" close >/dev/null 2>&1
wait "$app" 2>/dev/null
[ -d "$crashdir" ] && fail "the shipped exe wrote a crash report"
for line in "] start: Tovra 0.4.1, offline" "] start: panel open" "] status: 截图测试 · 截到 " "] stop: closed"; do
  grep -qF "$line" "$log" 2>/dev/null || fail "the diagnostic log lacks '$line'"
done

if [ $failures -ne 0 ]; then
  echo "$failures crash scenario(s) failed" >&2
  exit 1
fi
echo "crash scenarios passed"
