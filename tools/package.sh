#!/usr/bin/env bash
# Builds the release package out/Tovra-<version>-win64.zip from the shipped
# build/windows/tovra.exe (never the test variant): one folder Tovra-<version>
# with tovra.exe, 使用说明.txt (docs/guide-zh.md as Notepad text), LICENSE.txt
# and THIRD-PARTY-NOTICES.txt. The version is the one of project() in
# CMakeLists.txt, the same that the exe's version resource carries.
#
#   tools/package.sh            build the zip (the exe must already be built)
#
# Beside the zip it leaves Tovra-<version>-win64.debug, the debug information
# stripped from the packaged exe (gdb finds it through the exe's debug link),
# for reading crash dumps. The zip is the same bytes for the same inputs: its
# time stamps are those of the last commit.
#
# Environment: TOVRA_PACKAGE_OUT (default out/), TOVRA_EXE (default
# build/windows/tovra.exe), SOURCE_DATE_EPOCH (overrides the commit time).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="${TOVRA_EXE:-$root/build/windows/tovra.exe}"
outdir="${TOVRA_PACKAGE_OUT:-$root/out}"
objcopy=x86_64-w64-mingw32-objcopy

die() {
  echo "package: $*" >&2
  exit 1
}

version="$("$root/tools/project_version.sh")" || die "no version"

[ -f "$exe" ] || die "$exe is missing: build it first (cmake --build --preset windows --target tovra)"
case "$(basename "$exe")" in
  *test*) die "$exe is a test build; the package holds only the shipped tovra.exe" ;;
esac

# Never ship an exe that breaks the promise not to touch the game.
"$root/tools/check_imports.sh" "$exe" >/dev/null || die "$exe fails the import check (tools/check_imports.sh)"

name="Tovra-$version-win64"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
folder="$stage/Tovra-$version"
mkdir -p "$folder"

"$objcopy" --only-keep-debug "$exe" "$stage/$name.debug"
"$objcopy" --strip-debug --add-gnu-debuglink="$stage/$name.debug" "$exe" "$folder/tovra.exe"
python3 "$root/tools/guide_text.py" "$root/docs/guide-zh.md" "$root/docs/privacy.md" "$version" "$folder/使用说明.txt"
# Notepad shows LF-only files as one long line on Windows before 10 (1809).
sed 's/$/\r/' "$root/LICENSE" >"$folder/LICENSE.txt"
sed 's/$/\r/' "$root/THIRD-PARTY-NOTICES.txt" >"$folder/THIRD-PARTY-NOTICES.txt"

stamp="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
python3 - "$stage/$name.zip" "$stage" "Tovra-$version" "$stamp" <<'EOF'
import os, sys, time, zipfile
target, stage, top, stamp = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
when = time.gmtime(max(stamp, 315532800))[:6]  # zip dates start in 1980
order = ["tovra.exe", "使用说明.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
with zipfile.ZipFile(target, "w") as z:
    d = zipfile.ZipInfo(top + "/", when)
    d.create_system = 0
    d.external_attr = 0x10  # a folder, for Windows
    z.writestr(d, b"")
    for name in order:
        info = zipfile.ZipInfo(top + "/" + name, when)
        info.create_system = 0
        info.external_attr = 0x20  # archive bit, as Windows writes files
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, top, name), "rb") as f:
            # Non-ASCII names get the UTF-8 flag, which Explorer, 7-Zip and
            # Bandizip honour; no GBK guessing on a Chinese system.
            z.writestr(info, f.read(), compresslevel=9)
EOF

mkdir -p "$outdir"
mv "$stage/$name.debug" "$outdir/$name.debug"
mv "$stage/$name.zip" "$outdir/$name.zip"
size="$(stat -c %s "$outdir/$name.zip")"
echo "package: wrote $outdir/$name.zip ($size bytes, sha256 $(sha256sum "$outdir/$name.zip" | cut -c1-64))"
