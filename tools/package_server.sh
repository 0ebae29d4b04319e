#!/usr/bin/env bash
# Builds the operators' package out/tovra-room_<version>_amd64.deb from the
# native build's tovra-room (build it first: cmake --build --preset native
# --target tovra-room). The package holds:
#   /usr/bin/tovra-room                         the server, stripped
#   /etc/tovra-room/tovra-room.conf             its flags as a file (a conffile)
#   /lib/systemd/system/tovra-room.service      one instance on that file
#   /lib/systemd/system/tovra-room@.service     tovra-room@PORT: one of several behind nginx
#   /usr/lib/sysctl.d/60-tovra-room.conf        a kernel queue deep enough for overload
#   /usr/share/tovra-room/nginx-site.conf       the TLS front of docs/room-server.md
#   /usr/share/tovra-room/redis.conf            the Redis settings of docs/room-server.md
#   /usr/share/doc/tovra-room/                  the manual and the copyright
# The nginx and Redis examples are cut from docs/room-server.md, so that the
# package and the manual cannot differ. Beside the package it leaves
# tovra-room_<version>_amd64.debug, the stripped debug information. The same
# inputs give the same bytes: time stamps are the last commit's.
#
# Environment: TOVRA_PACKAGE_OUT (default out/), TOVRA_ROOM (default
# build/native/tovra-room), SOURCE_DATE_EPOCH (overrides the commit time).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${TOVRA_ROOM:-$root/build/native/tovra-room}"
outdir="${TOVRA_PACKAGE_OUT:-$root/out}"
files="$root/server/package"

die() {
  echo "package_server: $*" >&2
  exit 1
}

version="$("$root/tools/project_version.sh")" || die "no version"
[ -x "$bin" ] || die "$bin is missing: build it first (cmake --build --preset native --target tovra-room)"
for tool in dpkg-deb dpkg-shlibdeps objcopy; do
  command -v "$tool" >/dev/null || die "$tool is missing (tools/install_deps.sh installs it)"
done

name="tovra-room_${version}_amd64"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
pkg="$stage/$name"

install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/etc/tovra-room" "$pkg/lib/systemd/system" "$pkg/usr/lib/sysctl.d" \
  "$pkg/usr/share/tovra-room" "$pkg/usr/share/doc/tovra-room"
objcopy --only-keep-debug "$bin" "$stage/$name.debug"
objcopy --strip-all --add-gnu-debuglink="$stage/$name.debug" "$bin" "$pkg/usr/bin/tovra-room"
chmod 0755 "$pkg/usr/bin/tovra-room"
install -m 0644 "$files/tovra-room.conf" "$pkg/etc/tovra-room/tovra-room.conf"
install -m 0644 "$files/tovra-room.service" "$files/tovra-room@.service" "$pkg/lib/systemd/system/"
# Not applied by the install: a kernel setting of the host waits for its
# operator (sysctl --system) or the next boot.
install -m 0644 "$files/60-tovra-room.conf" "$pkg/usr/lib/sysctl.d/60-tovra-room.conf"
install -m 0644 "$root/docs/room-server.md" "$pkg/usr/share/doc/tovra-room/room-server.md"
{
  echo "tovra-room, the room server of Tovra."
  echo
  cat "$root/LICENSE"
} >"$pkg/usr/share/doc/tovra-room/copyright"

# The first fenced block after a heading of the manual.
python3 - "$root/docs/room-server.md" "$pkg/usr/share/tovra-room" <<'PY' || die "docs/room-server.md lost an example the package ships"
import os, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
def block(heading):
    start = lines.index(heading)
    opened = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("```"))
    closed = next(i for i in range(opened + 1, len(lines)) if lines[i].startswith("```"))
    return "\n".join(lines[opened + 1:closed]) + "\n"
for heading, target, intro in (
    ("### nginx in front", "nginx-site.conf",
     "# tovra-room behind nginx, which terminates TLS (docs: room-server.md, \"nginx in front\").\n"
     "# Copy to /etc/nginx/sites-available/, put in your name and certificate, link it into sites-enabled.\n"),
    ("### Redis", "redis.conf",
     "# Redis for tovra-room (docs: room-server.md, \"Redis\"): include it at the end of\n"
     "# /etc/redis/redis.conf (include /usr/share/tovra-room/redis.conf), or copy the lines there.\n"),
):
    with open(os.path.join(sys.argv[2], target), "w", encoding="utf-8") as f:
        f.write(intro + block(heading))
PY

# The libraries the binary links, as Debian's own dependency tool names them.
mkdir -p "$stage/debian"
printf 'Source: tovra-room\n\nPackage: tovra-room\nArchitecture: amd64\n' >"$stage/debian/control"
depends="$(cd "$stage" && dpkg-shlibdeps -O -e"$name/usr/bin/tovra-room" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || die "dpkg-shlibdeps named no dependency of $bin"
rm -rf "$stage/debian"

size_kb="$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: tovra-room
Version: $version
Architecture: amd64
Maintainer: The Tovra developers <tovra@localhost>
Installed-Size: $size_kb
Depends: $depends
Recommends: redis-server
Suggests: nginx
Section: net
Priority: optional
Description: room server for Tovra teammates
 Keeps the online rooms in which up to five Tovra players share their hero
 candidates. Serves plain HTTP on the loopback for a TLS proxy in front, or
 HTTPS itself; rooms live in memory or in Redis, shared by several instances.
CONTROL
echo /etc/tovra-room/tovra-room.conf >"$pkg/DEBIAN/conffiles"
# Only where systemd runs; a container or chroot has none to tell.
# An upgrade restarts nothing: instances behind nginx must restart one after
# another, each only once nginx sends to the one before again (the manual's
# rolling restart), which an install script cannot judge.
cat >"$pkg/DEBIAN/postinst" <<'SCRIPT'
#!/bin/sh
set -e
if [ -d /run/systemd/system ]; then
  systemctl daemon-reload || true
  if [ "$1" = configure ] && [ -n "$2" ] &&
    systemctl is-active --quiet 'tovra-room.service' 'tovra-room@*.service'; then
    echo "tovra-room: the running instances keep the old binary until restarted, one after another (/usr/share/doc/tovra-room/room-server.md, systemd)"
  fi
fi
exit 0
SCRIPT
cat >"$pkg/DEBIAN/prerm" <<'SCRIPT'
#!/bin/sh
set -e
if [ -d /run/systemd/system ] && [ "$1" = remove ]; then
  systemctl stop 'tovra-room.service' 'tovra-room@*.service' || true
fi
exit 0
SCRIPT
cat >"$pkg/DEBIAN/postrm" <<'SCRIPT'
#!/bin/sh
set -e
if [ -d /run/systemd/system ]; then
  systemctl daemon-reload || true
fi
exit 0
SCRIPT
chmod 0755 "$pkg/DEBIAN/postinst" "$pkg/DEBIAN/prerm" "$pkg/DEBIAN/postrm"

stamp="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
find "$pkg" -exec touch -h -d "@$stamp" {} +
mkdir -p "$outdir"
SOURCE_DATE_EPOCH="$stamp" dpkg-deb --root-owner-group -Zxz --build "$pkg" "$stage/$name.deb" >/dev/null
mv "$stage/$name.debug" "$outdir/$name.debug"
mv "$stage/$name.deb" "$outdir/$name.deb"
size="$(stat -c %s "$outdir/$name.deb")"
echo "package_server: wrote $outdir/$name.deb ($size bytes, sha256 $(sha256sum "$outdir/$name.deb" | cut -c1-64))"
