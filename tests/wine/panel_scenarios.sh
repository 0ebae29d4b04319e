#!/usr/bin/env bash
# The panel as a user gets it from tovra.exe under Wine: the --preview image
# (file layout, sizes, pixels at known places) and the --image window.
#   tests/wine/panel_scenarios.sh path/to/tovra.exe
set -u
exe="$1"
source "$(dirname "$0")/script_common.sh" make_screenshot log_sim
source "$root/tests/wine/wine_env.sh" || exit 1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$native/make_screenshot" "$work/one-line.png" --cells 0,1 --portrait-color 2070D0
"$native/make_screenshot" "$work/two-lines.png" --cells 0,1,5 --portrait-color 2070D0
"$native/log_sim" "$work/platform" --picks 7 >/dev/null

preview() {  # shot output [logFolder]
  local args=(--preview "$(zpath "$1")" "$(zpath "$2")")
  [ $# -ge 3 ] && args+=("$(zpath "$3")")
  timeout 60 wine "$exe" "${args[@]}" >/dev/null 2>&1
}

preview "$work/one-line.png" "$work/one.bmp" || fail "preview one-line: exit $?"
preview "$work/two-lines.png" "$work/two.bmp" || fail "preview two-lines: exit $?"
preview "$work/two-lines.png" "$work/game.bmp" "$work/platform/bins/log" || fail "preview with logs: exit $?"

# A log number out of range is the retry status on the panel, not a start-up failure.
mkdir -p "$work/badlogs/a/W3L_1"
printf '[2024-05-01 20:00:00] onGameStart [m]\n[2024-05-01 20:00:01] setPlayerInfo PLAYERID[99999999999]SLOTID[1]TEAMID[0]\n' \
  >"$work/badlogs/a/W3L_1/corelog.log"
preview "$work/one-line.png" "$work/bad-logs.bmp" "$work/badlogs" || fail "preview with unparsable logs: exit $?"
[ -s "$work/bad-logs.bmp" ] || fail "preview with unparsable logs wrote no file"

# Chinese folder names with spaces, for the screenshot and for the output.
mkdir -p "$work/游戏 截图/预览 输出"
cp "$work/one-line.png" "$work/游戏 截图/选人 界面.png"
preview "$work/游戏 截图/选人 界面.png" "$work/游戏 截图/预览 输出/面板.bmp" || fail "preview with Chinese paths: exit $?"
cmp -s "$work/游戏 截图/预览 输出/面板.bmp" "$work/one.bmp" || fail "preview with Chinese paths differs"

# A path well past the old 260-character limit.
long="$work"
for i in 1 2 3 4 5 6 7 8; do long="$long/很长的文件夹名称_${i}_abcdefghijklmnopqrstuvwxyz"; done
mkdir -p "$long"
cp "$work/one-line.png" "$long/截图.png"
preview "$long/截图.png" "$long/面板.bmp" || fail "preview with a long path: exit $?"
cmp -s "$long/面板.bmp" "$work/one.bmp" || fail "preview with a $(printf '%s' "$long" | wc -m)-character path differs"

# At 144 DPI the same panel is 1680 pixels wide.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
preview "$work/one-line.png" "$work/dpi.bmp" || fail "preview at 144 DPI: exit $?"
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
python3 -c "import struct,sys; w,h=struct.unpack_from('<ii',open(sys.argv[1],'rb').read(),18); sys.exit(0 if (w,h)==(1680,-975) else 1)" \
  "$work/dpi.bmp" || fail "144 DPI: not 1680 x 975"

python3 - "$work" "$root/assets/hero_catalog.bin" <<'PY' || failures=$((failures + 1))
import struct, sys, zlib
work, blob = sys.argv[1], sys.argv[2]
bad = []

def bmp(name):
    data = open(f"{work}/{name}", "rb").read()
    assert data[:2] == b"BM", "magic"
    size, _, _, offset, header, w, h, planes, bpp, comp = struct.unpack_from("<IHHIIiiHHI", data, 2)
    assert offset == 54 and header == 40 and planes == 1 and bpp == 32 and comp == 0, "header"
    assert h < 0, "top-down"
    h = -h
    assert size == 54 + 4 * w * h == len(data), "file size"
    assert struct.unpack_from("<6I", data, 30) == (0,) * 6, "zero fields"
    def px(x, y):
        b, g, r, _ = data[54 + 4 * (y * w + x): 58 + 4 * (y * w + x)]
        return (r, g, b)
    return w, h, px

def near(a, b, tol):
    return all(abs(x - y) <= tol for x, y in zip(a, b))

def check(cond, text):
    if not cond:
        bad.append(text)

w, h, px = bmp("one.bmp")
check((w, h) == (1120, 650), f"one line: size {w}x{h}")
check(px(300, 45) == (0x16, 0x1B, 0x1B), f"background {px(300, 45)}")
check(px(0, 300) == (0x41, 0x4F, 0x44), f"outer frame {px(0, 300)}")
# Local row 0, slot 0: the flat blue portrait fills the cell's inner area.
check(near(px(746, 134), (0x20, 0x70, 0xD0), 6), f"candidate cell {px(746, 134)}")
check(near(px(714, 102), (0x3C, 0x49, 0x42), 0), f"candidate frame {px(714, 102)}")

w, h, px = bmp("two.bmp")
check((w, h) == (1120, 714), f"two lines: size {w}x{h}")
# Slot 5 is the second cell of the second line.
check(near(px(816, 202), (0x20, 0x70, 0xD0), 6), f"second-line candidate {px(816, 202)}")

# The first pick of the simulated game is H906: its catalog portrait in team 0, cell 0.
def catalog_png(code):
    data = open(blob, "rb").read()
    count = struct.unpack_from("<I", data, 4)[0]
    at = 8
    for _ in range(count):
        cl, nl, al, pl, flag = struct.unpack_from("<5I", data, at)
        at += 20
        c = data[at:at + cl].decode()
        at += cl + nl + al
        png = data[at:at + pl]
        at += pl
        if c == code:
            return png
def png_pixel(png, x, y):
    at, idat = 8, b""
    while at < len(png):
        n, kind = struct.unpack_from(">I4s", png, at)
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack_from(">IIBB", png, at + 8)
        if kind == b"IDAT":
            idat += png[at + 8: at + 8 + n]
        at += 12 + n
    raw = zlib.decompress(idat)
    stride, rows, prev = width * 3, [], bytearray(width * 3)
    for r in range(height):
        f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line); prev = line
    return tuple(rows[y][x * 3: x * 3 + 3])

w, h, px = bmp("game.bmp")
expected = png_pixel(catalog_png("H906"), 6, 6)
check(near(px(27, 117), expected, 24), f"lineup portrait {px(27, 117)} vs catalog {expected}")
check(px(19, 109) != (0x16, 0x1B, 0x1B), "portrait drawn")
for b in bad:
    print("FAIL:", b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY

# --image: the panel window, topmost, no tray icon; F8 hides and shows it.
probe="$(dirname "$exe")/panel_probe.exe"
timeout 60 wine "$exe" --image "$(zpath "$work/two-lines.png")" >/dev/null 2>&1 &
app=$!
up=0
for _ in $(seq 1 100); do
  wine "$probe" visible >/dev/null 2>&1 && { up=1; break; }
  sleep 0.2
done
if [ $up = 0 ]; then
  fail "--image: no visible TovraLocal window titled TOVRA"
else
  wine "$probe" topmost >/dev/null 2>&1 || fail "--image: the panel is not topmost"
  wine "$probe" tray >/dev/null 2>&1 && fail "--image: a tray icon was added"
  # Polls until the panel's visibility is as wanted (0 shown, 1 hidden), for up to 10 s.
  await_visibility() {
    local i
    for i in $(seq 1 50); do
      wine "$probe" visible >/dev/null 2>&1
      [ $? = "$1" ] && return 0
      sleep 0.2
    done
    return 1
  }
  wine "$probe" hotkey 1 >/dev/null 2>&1
  await_visibility 1 || fail "F8 did not hide the panel"
  wine "$probe" hotkey 1 >/dev/null 2>&1
  await_visibility 0 || fail "F8 did not show the panel again"
  import -window root "$work/screen.png" 2>/dev/null && cp "$work/screen.png" "$root/build/windows/panel_screen.png"
fi
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null

# A first start without a settings file: the path dialog, then the panel.
localappdata="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*AppData/Local' | head -n 1)"
ini="$localappdata/Tovra/prototype.ini"
await_probe() {  # command... : polls until the probe answers 0, for up to 20 s
  local i
  for i in $(seq 1 100); do
    wine "$probe" "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
await_exit() {  # pid: its exit code, or 124 after 20 s
  local i
  for i in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.2
  done
  kill "$1" 2>/dev/null
  return 124
}
rm -f "$ini"
wine "$exe" >/dev/null 2>&1 &
app=$!
if await_probe dialog; then
  wine "$probe" dialog-text "$(zpath "$work/platform")" >/dev/null 2>&1
  wine "$probe" dialog-command 1 >/dev/null 2>&1
  await_probe visible || fail "first start: the panel did not appear after the path was confirmed"
  logroot="$(tr -d '\000\r' <"$ini" 2>/dev/null | grep -a '^logRoot=' | head -n 1)"
  [ "$logroot" = "logRoot=$(zpath "$work/platform/bins/log")" ] || fail "first start: saved '$logroot'"
  wine "$probe" tray >/dev/null 2>&1 || fail "a normal start has a tray icon"
  wine "$probe" checkbox-click 4201 >/dev/null 2>&1
  sleep 0.5
  tr -d '\000\r' <"$ini" | grep -aq '^showReroll=0$' || fail "unchecking 重选英雄 did not store showReroll=0"
  wine "$probe" close >/dev/null 2>&1
  await_exit "$app"; rc=$?
  [ $rc = 0 ] || fail "closing the panel: exit $rc"
else
  fail "first start: no 配置 11 平台 dialog"
  kill "$app" 2>/dev/null
fi

wine "$exe" >/dev/null 2>&1 &
app=$!
if await_probe visible; then
  wine "$probe" dialog >/dev/null 2>&1 && fail "a saved valid path must not open the dialog"
  wine "$probe" checkbox-checked 4201 >/dev/null 2>&1 && fail "the next start must show the reroll row hidden"
  wine "$probe" checkbox-checked 4202 >/dev/null 2>&1 || fail "the skin row stays shown"
  wine "$probe" close >/dev/null 2>&1
fi
await_exit "$app" >/dev/null

rm -f "$ini"
wine "$exe" >/dev/null 2>&1 &
app=$!
if await_probe dialog; then
  wine "$probe" dialog-command 2 >/dev/null 2>&1
  await_exit "$app"; rc=$?
  [ $rc = 0 ] || fail "退出 at first use: exit $rc, wanted 0"
  wine "$probe" visible >/dev/null 2>&1; [ $? = 2 ] || fail "退出 at first use must leave no main window"
else
  fail "second first start: no dialog"
  kill "$app" 2>/dev/null
fi

# A start-up failure shows the error box and ends with exit code 1. Only the
# test variant of the exe can be given a broken catalog.
TOVRA_TEST_TRUNCATE_CATALOG=1 wine "$(dirname "$exe")/tovra_test.exe" --test "$(zpath "$work/one-line.png")" "$(zpath "$work/never.json")" \
  >/dev/null 2>&1 &
app=$!
box=""
for _ in $(seq 1 100); do
  box="$(wine "$probe" errorbox 2>/dev/null)" && break
  sleep 0.2
done
[ "$box" = "程序启动失败：catalog bounds" ] || fail "start-up error box: '$box'"
await_exit "$app"; rc=$?
[ $rc = 1 ] || fail "start-up failure: exit $rc, wanted 1"
[ -e "$work/never.json" ] && fail "start-up failure must not run the self-test"

if [ $failures -ne 0 ]; then
  echo "$failures panel scenario(s) failed" >&2
  exit 1
fi
echo "panel scenarios passed"
