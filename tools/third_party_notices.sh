#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt from the copyright files Debian installs with
# the MinGW-w64 toolchain, so that every notice is the packagers' text and not
# ours. tovra.exe is linked with -static: it carries the mingw-w64 C runtime
# start-up and support code, winpthreads, libstdc++ and libgcc, and nothing
# else of anyone else's (the Windows DLLs it imports ship with Windows).
#
#   tools/third_party_notices.sh            rewrite THIRD-PARTY-NOTICES.txt
#   tools/third_party_notices.sh --check    fail when it is not what the
#                                           installed packages say (a toolchain
#                                           update changed a notice)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$root/THIRD-PARTY-NOTICES.txt"
mingw_pkg=mingw-w64-x86-64-dev
gcc_pkg=gcc-mingw-w64-x86-64-posix-runtime

for pkg in "$mingw_pkg" "$gcc_pkg"; do
  [ -r "/usr/share/doc/$pkg/copyright" ] || {
    echo "third_party_notices: /usr/share/doc/$pkg/copyright is missing (is $pkg installed with its docs?)" >&2
    exit 2
  }
done

generate() {
  python3 - "/usr/share/doc/$mingw_pkg/copyright" "/usr/share/doc/$gcc_pkg/copyright" \
    "$mingw_pkg $(dpkg-query -W -f='${Version}' "$mingw_pkg")" \
    "$gcc_pkg $(dpkg-query -W -f='${Version}' "$gcc_pkg")" <<'EOF'
import re
import sys

mingw_path, gcc_path, mingw_pkg, gcc_pkg = sys.argv[1:]


def die(message):
    sys.stderr.write("third_party_notices: %s\n" % message)
    sys.exit(2)


# The mingw-w64 file is machine-readable (DEP-5): stanzas of fields.
stanzas = []
for block in re.split(r"\n\s*\n", open(mingw_path, encoding="utf-8").read()):
    fields, key = {}, None
    for line in block.split("\n"):
        if re.match(r"^[A-Za-z-]+:", line):
            key, value = line.split(":", 1)
            fields[key] = [value.strip()]
        elif key is not None:
            fields[key].append(line)
    if fields:
        stanzas.append(fields)


def linked(pattern):
    # What a static link can take: the C runtime and winpthreads; not the
    # profiling objects (only with -pg), the headers, the tools or the tests.
    if pattern == "*":
        return True
    if pattern.startswith("mingw-w64-crt/"):
        return not pattern.startswith("mingw-w64-crt/profile/")
    if pattern.startswith("mingw-w64-libraries/winpthreads/"):
        return not pattern.startswith("mingw-w64-libraries/winpthreads/tests_pthread/")
    return False


out = []
used_licenses = []
license_texts = {}
for s in stanzas:
    if "Files" in s:
        patterns = [p.strip() for p in " ".join(s["Files"]).split()]
        mine = [p for p in patterns if linked(p)]
        if not mine:
            continue
        lic = s["License"][0]
        out.append("Files: " + "\n       ".join(mine))
        out.append("Copyright: " + "\n".join(s["Copyright"]).strip())
        out.append("License: " + lic)
        body = [l for l in s["License"][1:] if l.strip() != ""]
        if body:
            out.extend(s["License"][1:])
        for name in re.split(r" and | or ", lic):
            used_licenses.append(name.strip())
        out.append("")
    elif "License" in s:
        license_texts[s["License"][0]] = s["License"][1:]
for name in dict.fromkeys(used_licenses):
    if name in license_texts:
        out.append("License: " + name)
        out.extend(license_texts[name])
        out.append("")

if not any(l.startswith("Files: mingw-w64-libraries/winpthreads/") for l in out):
    die("no winpthreads stanza in %s: its layout changed" % mingw_path)
mingw_text = "\n".join(out).rstrip("\n")

gcc = open(gcc_path, encoding="utf-8").read()


def between(start, end):
    a = gcc.find(start)
    b = gcc.find(end, a)
    if a < 0 or b < 0:
        die("cannot find '%s' ... '%s' in %s" % (start, end, gcc_path))
    return gcc[a : b + len(end)]


gcc_text = (
    between("GCC is Copyright (C)", "version.")
    + "\n\n"
    + between("The following runtime libraries are licensed", "- libvtv")
    + "\n\n"
    + between("GCC RUNTIME LIBRARY EXCEPTION", "requirements of the license of GCC.")
)

rule = "=" * 76
print(
    """Third-party notices for tovra.exe

tovra.exe is one statically linked program. Besides Tovra's own code it
contains parts of these libraries, which come with the MinGW-w64 cross
compiler of Debian 12. The notices below are the Debian packages' copyright
files, shortened to the parts a program can be linked with.

  - the mingw-w64 runtime: C runtime start-up and support code, and the
    winpthreads POSIX threads library (%s)
  - libstdc++ and libgcc of GCC, under the GCC Runtime Library Exception
    (%s)

Windows itself provides every DLL that tovra.exe imports.

%s
mingw-w64 runtime and winpthreads
(excerpt of /usr/share/doc/%s/copyright)
%s

%s

%s
libstdc++ and libgcc (GCC %s)
(excerpt of /usr/share/doc/%s/copyright)
%s

%s"""
    % (
        mingw_pkg,
        gcc_pkg,
        rule,
        mingw_pkg.split()[0],
        rule,
        mingw_text,
        rule,
        re.sub(r"^.*?(\d+\.\d+\.\d+).*$", r"\1", gcc_pkg.split()[1]),
        gcc_pkg.split()[0],
        rule,
        gcc_text,
    )
)
EOF
}

if [ "${1:-}" = "--check" ]; then
  if ! diff -u "$target" <(generate) >/dev/null; then
    echo "third_party_notices: THIRD-PARTY-NOTICES.txt differs from the installed packages' copyright files;" >&2
    echo "  run tools/third_party_notices.sh and review the change" >&2
    exit 1
  fi
  echo "third_party_notices: THIRD-PARTY-NOTICES.txt matches the installed packages"
else
  generate >"$target"
  echo "wrote $target"
fi
