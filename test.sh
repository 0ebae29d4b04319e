#!/usr/bin/env bash
# Everything CI checks: formatting and house rules, the native core tests
# (plain and under ASan/UBSan), bounded fuzzing, and the Windows build with its
# tests under Wine on a private Xvfb display. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root="$PWD"
step() { printf '\n=== %s\n' "$*"; }

step "dependencies"
tools/install_deps.sh

step "format and house rules"
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run --Werror
# Only Win32 adapters and src/win32/ may see the platform headers.
if git grep -n -E '#\s*include\s*[<"](windows|winhttp|gdiplus|shellapi|commctrl|objbase|objidl)\.h' -- src cli server tools bench |
  grep -v -E '^src/win32/|_win32(_test)?\.(cpp|h):'; then
  echo "platform headers outside the Win32 adapters" >&2
  exit 1
fi

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

step "native tests under ASan and UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

step "fuzzing (bounded)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus/catalog" "$corpus/decoder"
head -c 40000 assets/hero_catalog.bin >"$corpus/catalog/head.bin"
# Small seeds keep the decoder fast enough to explore: a 1080p seed costs a
# whole frame of pixels per run.
for ext in png bmp jpg; do build/native/make_screenshot "$corpus/decoder/seed.$ext" --size 96x64 --cells 0; done
# Inputs that once found a fault; each run starts from them.
cp tests/fuzz/seeds/decoder/* "$corpus/decoder/"
build/fuzz/fuzz_catalog -max_total_time=20 -max_len=65536 -print_final_stats=0 "$corpus/catalog" 2>&1 | tail -n 2
build/fuzz/fuzz_decoder -max_total_time=20 -max_len=65536 -rss_limit_mb=2048 "$corpus/decoder" 2>&1 | tail -n 2
# The log matchers against std::wregex on generated lines: any difference aborts.
build/fuzz/fuzz_log_line -max_total_time=20 -max_len=200 2>&1 | tail -n 1

step "benchmark smoke run"
build/native/detect_bench --benchmark_min_time=0.01 >/dev/null

step "Windows build and tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows
source tests/wine/wine_env.sh
trap 'tovra_wine_down; rm -rf "$corpus"' EXIT
ctest --preset windows

# Extra checks a subsystem brings (each a script that exits non-zero on failure).
for extra in tests/ci.d/*.sh; do
  [ -e "$extra" ] || continue
  step "$(basename "$extra" .sh)"
  bash "$extra"
done

step "all checks passed"
