#!/usr/bin/env bash
# Prints the version of project() in CMakeLists.txt, the one every package
# and the exe's version resource carry; fails when there is none.
#   tools/project_version.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# project(tovra VERSION x.y.z ...), possibly spread over several lines.
version="$(python3 - "$root/CMakeLists.txt" <<'PY'
import re, sys
text = re.sub(r"#[^\n]*", "", open(sys.argv[1], encoding="utf-8").read())
m = re.search(r"\bproject\s*\(([^)]*)\)", text, re.I)
v = m and re.search(r"\bVERSION\s+([0-9]+(?:\.[0-9]+){0,3})\b", m.group(1))
print(v.group(1) if v else "")
PY
)"
if [ -z "$version" ]; then
  echo "CMakeLists.txt has no project(tovra VERSION x.y.z): the version lives there and only there" >&2
  exit 1
fi
echo "$version"
