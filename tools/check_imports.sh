#!/usr/bin/env bash
# Fails when an executable imports, or names for a run-time lookup, any function
# of tools/forbidden_imports.txt (the file's header says why each is there).
# It also fails when it cannot read the import table: a check that silently
# reads nothing would pass anything.
#
#   tools/check_imports.sh [EXE [LIST]]   (default build/windows/tovra.exe)
#
# Exit 0 clean, 1 a forbidden name was found, 2 the exe or the list is unreadable.
set -euo pipefail
# objdump's report is read by its English words; a Chinese session (as the Wine
# tests set up) would translate them.
export LC_ALL=C
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="${1:-$root/build/windows/tovra.exe}"
list="${2:-$root/tools/forbidden_imports.txt}"
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
strings_tool="${STRINGS:-x86_64-w64-mingw32-strings}"
objcopy="${OBJCOPY:-x86_64-w64-mingw32-objcopy}"
name="$(basename "$exe")"

die() {
  echo "check_imports: $*" >&2
  exit 2
}

[ -f "$exe" ] || die "$exe does not exist"
[ -r "$list" ] || die "cannot read the list $list"

# The list: one name a line, an optional "import-only" tag, "#" comments.
patterns=()
string_patterns=()
lineno=0
while IFS= read -r line || [ -n "$line" ]; do
  lineno=$((lineno + 1))
  line="${line%%#*}"
  read -r entry tag extra <<<"$line" || true
  [ -n "${entry:-}" ] || continue
  [[ "$entry" =~ ^[A-Za-z_][A-Za-z0-9_]*\*?$ ]] || die "$list:$lineno: not a function name: $entry"
  [ -z "${extra:-}" ] || die "$list:$lineno: more than a name and a tag"
  case "${tag:-}" in
    "") string_patterns+=("$entry") ;;
    import-only) ;;
    *) die "$list:$lineno: unknown tag '$tag'" ;;
  esac
  patterns+=("$entry")
done <"$list"
[ ${#patterns[@]} -gt 0 ] || die "the list $list names nothing"

# "Name*" matches every name starting with Name; everything else is exact.
to_regex() {
  local p out=""
  for p in "$@"; do
    if [[ "$p" == *'*' ]]; then p="${p%\*}[A-Za-z0-9_]*"; fi
    out="${out:+$out|}$p"
  done
  printf '^(%s)$' "$out"
}
import_regex="$(to_regex "${patterns[@]}")"
string_regex="$(to_regex "${string_patterns[@]}")"

dump="$("$objdump" -p "$exe" 2>&1)" || die "$objdump cannot read $exe: $(printf '%s' "$dump" | head -n 3)"
grep -q 'file format pei-' <<<"$dump" || die "$exe is not a PE image"

# A delay-load table would hold imports outside the table read below; our
# linker makes none, so one appearing means this check has to learn to read it.
delay="$(awk '/Delay Import Directory$/ { print $3 $4; exit }' <<<"$dump")"
[ -z "$delay" ] || [ "$delay" = "0000000000000000" ] || [[ "$delay" =~ ^0+$ ]] ||
  die "$exe has a delay-load import table that objdump -p does not list"

# Rows of the interpreted import table: "<tab>vma<tab> hint  Name" under each
# "DLL Name:" line; an import by ordinal shows "<none>" for its name.
imports="$(awk '
  /^The Import Tables/ { inside = 1; next }
  inside && /^(The |PE File|Private flags)/ { inside = 0 }
  inside && /^\tDLL Name:/ { dll = $3; next }
  inside && dll != "" && /^\t[0-9a-fA-F]+\t/ { print dll "\t" $3 }
' <<<"$dump")"
[ -n "$imports" ] || die "found no import table in $exe"
grep -qi '^kernel32\.dll	' <<<"$imports" || die "the import table of $exe lists no KERNEL32.dll: it was not read right"

failed=0
ordinals="$(awk -F'\t' '$2 == "<none>" { print $1 }' <<<"$imports" | sort | uniq -c)"
if [ -n "$ordinals" ]; then
  # A name-less import cannot be checked against the list.
  echo "check_imports: $name imports by ordinal, which cannot be checked by name:" >&2
  printf '  %s\n' "$ordinals" >&2
  failed=1
fi

hits="$(awk -F'\t' -v re="$import_regex" '$2 ~ re { print $1 "!" $2 }' <<<"$imports" | sort -u)"
if [ -n "$hits" ]; then
  echo "check_imports: $name imports functions that act on other processes or on input:" >&2
  printf '  %s\n' $hits >&2
  failed=1
fi

# GetProcAddress takes the function's name as an ASCII string, so a run-time
# lookup leaves the name in the image even with no import. Only what Windows
# loads counts: the debug information of the static runtime names functions
# (OpenProcess among them) that the program never imports or looks up.
loaded="$(mktemp)"
trap 'rm -f "$loaded"' EXIT
"$objcopy" --strip-all "$exe" "$loaded" 2>/dev/null || die "$objcopy cannot read $exe"
found="$("$strings_tool" -a -n 4 "$loaded")" || die "$strings_tool cannot read $exe"
looked_up="$(grep -E -x "$string_regex" <<<"$found" | sort -u || true)"
if [ -n "$looked_up" ]; then
  imported_names="$(cut -f2 <<<"$imports" | sort -u)"
  looked_up="$(comm -23 <(printf '%s\n' "$looked_up") <(printf '%s\n' "$imported_names"))"
fi
if [ -n "$looked_up" ]; then
  echo "check_imports: $name holds the names of forbidden functions as strings (a GetProcAddress lookup?):" >&2
  printf '  %s\n' $looked_up >&2
  failed=1
fi

if [ "$failed" != 0 ]; then
  echo "check_imports: $name FAILS the list $(basename "$list")" >&2
  exit 1
fi
count="$(wc -l <<<"$imports")"
dlls="$(cut -f1 <<<"$imports" | sort -u | wc -l)"
echo "check_imports: $name imports $count functions from $dlls DLLs, none of the ${#patterns[@]} forbidden names"
