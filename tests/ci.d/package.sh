#!/usr/bin/env bash
# The release package as a player gets it: tools/package.sh writes
# out/Tovra-<version>-win64.zip; the zip must hold exactly the four files, in
# the forms Notepad on a Chinese Windows reads; and the exe unpacked into a
# Wine prefix that has never seen Tovra (a Chinese folder name, started from
# its own folder) must write the same --test JSON as tovra-cli.
# A fresh prefix costs 30-60 s; everything Wine does is bounded by timeouts.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
sample=assets/samples/hero_select_1920x1080.png
work="$(mktemp -d)"
started=$SECONDS

cleanup() {
  # The fresh prefix's wineserver, then the private display, even after a timeout.
  if [ -d "$work/wine/prefix" ]; then WINEPREFIX="$work/wine/prefix" timeout 20 wineserver -k 2>/dev/null || true; fi
  if [ -f "$work/wine/xvfb.pid" ]; then kill "$(cat "$work/wine/xvfb.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The notices must still be the toolchain's own words.
set +e
tools/third_party_notices.sh --check
notices=$?
set -e
case "$notices" in
  0) ;;
  2) echo "package: the toolchain's copyright files are not installed; notices not compared" ;;
  *) exit 1 ;;
esac

made="$(tools/package.sh)"
echo "$made"
zip="$(sed -n 's/^package: wrote \(.*\.zip\) .*/\1/p' <<<"$made")"
version="$(basename "$zip")"
version="${version#Tovra-}"
version="${version%-win64.zip}"
[ -f "$zip" ] || { echo "package: tools/package.sh named no zip" >&2; exit 1; }

# Contents and text forms, then unpack as a player would, into a fresh prefix.
mkdir -p "$work/wine/prefix/drive_c"
python3 - "$zip" "$version" "$work/wine/prefix/drive_c/玩家工具" <<'EOF'
import sys, zipfile
path, version, dest = sys.argv[1:]
top = "Tovra-%s/" % version
want = [top, top + "tovra.exe", top + "使用说明.txt", top + "LICENSE.txt", top + "THIRD-PARTY-NOTICES.txt"]
problems = []
with zipfile.ZipFile(path) as z:
    names = z.namelist()
    if names != want:
        problems.append("entries %s, want %s" % (names, want))
    for info in z.infolist():
        if any(ord(c) > 127 for c in info.filename) and not info.flag_bits & 0x800:
            problems.append("%s has no UTF-8 name flag" % info.filename)
    for name in want[2:]:
        data = z.read(name) if name in names else b""
        if name.endswith("使用说明.txt") and not data.startswith(b"\xef\xbb\xbf"):
            problems.append("%s has no UTF-8 byte order mark" % name)
        if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
            problems.append("%s does not end every line with CRLF" % name)
        try:
            data.decode("utf-8-sig")
        except UnicodeDecodeError as e:
            problems.append("%s is not UTF-8: %s" % (name, e))
    if top + "LICENSE.txt" in names and b"Copyright (c) 2026 The Tovra developers" not in z.read(top + "LICENSE.txt"):
        problems.append("LICENSE.txt lacks the copyright line")
    if top + "使用说明.txt" in names and "SendInput".encode() not in z.read(top + "使用说明.txt"):
        problems.append("使用说明.txt lacks the privacy section")
    if problems:
        sys.exit("package: " + "\n  ".join(problems))
    z.extractall(dest)
EOF
folder="$work/wine/prefix/drive_c/玩家工具/Tovra-$version"
tools/check_imports.sh "$folder/tovra.exe"
cp "$sample" "$folder/截图.png"
build/native/tovra-cli --test "$sample" "$work/cli.json"
echo "package: zip checked and unpacked after $((SECONDS - started)) s"

# The Wine part in a child bounded as a whole: a hung wineboot must not hang CI.
set +e
TOVRA_WINE_ROOT="$work/wine" WINEPREFIX_OVERRIDE="$work/wine/prefix" timeout -k 10 240 bash -c '
  set -e
  source tests/wine/wine_env.sh
  echo "package: fresh prefix ready"
  cd "$1"
  timeout 60 wine tovra.exe --test 截图.png 结果.json
' package-smoke "$folder"
rc=$?
set -e
if [ "$rc" != 0 ]; then
  echo "package: tovra.exe --test from the unpacked zip exited $rc" >&2
  exit 1
fi
python3 - "$folder/结果.json" "$work/cli.json" <<'EOF'
import json, sys
def load(p):
    d = json.load(open(p, encoding="utf-8"))
    d.pop("elapsedMs", None)  # the only field that depends on the machine
    return d
exe, cli = load(sys.argv[1]), load(sys.argv[2])
if exe != cli:
    sys.exit("package: the packaged exe wrote %s, tovra-cli %s" % (exe, cli))
print("package: the packaged exe and tovra-cli agree: %d slots of %dx%d" % (len(exe["slots"]), exe["width"], exe["height"]))
EOF
echo "package: smoke passed in $((SECONDS - started)) s"
