#!/usr/bin/env bash
# The promise that tovra.exe never touches the game, checked on the shipped exe.
# First the checker itself must catch what it is for: tiny MinGW programs that
# import SendInput, hook the keyboard, look OpenProcess up at run time, or are no
# program at all; then the real build/windows/tovra.exe must pass.
set -euo pipefail
cd "$(dirname "$0")/../.."
check=tools/check_imports.sh
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/fixture.c" <<'EOF'
#include <windows.h>
int main(void) {
#if defined(USE_SENDINPUT)
  INPUT in = {0};
  return (int)SendInput(1, &in, sizeof in);
#elif defined(USE_HOOK)
  return SetWindowsHookExW(WH_KEYBOARD_LL, NULL, NULL, 0) != NULL;
#elif defined(USE_LOOKUP)
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "OpenProcess") != NULL;
#else
  return (int)GetTickCount();
#endif
}
EOF

# name, compiler define, expected exit code, text the failure must name
cases=(
  "clean||0|"
  "sendinput|-DUSE_SENDINPUT|1|USER32.dll!SendInput"
  "hook|-DUSE_HOOK|1|USER32.dll!SetWindowsHookExW"
  "lookup|-DUSE_LOOKUP|1|OpenProcess"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name define want needle <<<"$c"
  x86_64-w64-mingw32-gcc -O1 $define "$work/fixture.c" -o "$work/$name.exe" -luser32
  set +e
  "$check" "$work/$name.exe" >"$work/$name.out" 2>&1
  got=$?
  set -e
  if [ "$got" != "$want" ] || { [ -n "$needle" ] && ! grep -qF "$needle" "$work/$name.out"; }; then
    echo "imports: the checker on the $name fixture exited $got (want $want${needle:+, naming $needle}):" >&2
    cat "$work/$name.out" >&2
    failed=1
  fi
done
# Unreadable input is a failure of its own kind, never a pass.
printf 'not a program\n' >"$work/text.exe"
for bad in "$work/text.exe" "$work/missing.exe"; do
  set +e
  "$check" "$bad" >/dev/null 2>&1
  got=$?
  set -e
  if [ "$got" != 2 ]; then
    echo "imports: the checker on $(basename "$bad") exited $got, want 2 (cannot read)" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "imports: the checker catches forbidden imports, run-time lookups and unreadable files"

"$check" build/windows/tovra.exe
