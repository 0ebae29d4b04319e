#!/usr/bin/env bash
# The detection self-test driven from the command line, as a user or a
# support script would run it: generated screenshots of many sizes and
# formats, the bundled samples, and every failure exit code.
#
#   selftest_scenarios.sh MAKE_SCREENSHOT [--wine] [--reference CLI] -- PROGRAM...
#
# --wine       PROGRAM runs under Wine: file arguments are passed as Z:\ paths
# --reference  also run CLI (the native build) and require the same JSON
set -u
make_shot="$1"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/scenario_lib.sh"

mask() { sed -E 's/"elapsedMs": [-+.e0-9]+/"elapsedMs": E/' "$1"; }

expected_json() {  # width height slot...
  local w="$1" h="$2"; shift 2
  printf '{\n  "width": %s, "height": %s, "elapsedMs": E,\n  "slots": [' "$w" "$h"
  local first=1 s
  for s in "$@"; do
    [ $first = 1 ] || printf ','
    first=0
    printf '\n    {"slot": %s, "hasImage": true}' "$s"
  done
  printf '\n  ]\n}\n'
}

run() {  # image output -> exit code
  timeout 60 "${program[@]}" --test "$(arg_path "$1")" "$(arg_path "$2")" >/dev/null 2>&1
}

expect_detect() {  # label image width height slots...
  local label="$1" image="$2"; shift 2
  local out="$work/$label.json"
  run "$image" "$out"
  local rc=$?
  [ $rc = 0 ] || { fail "$label: exit $rc, wanted 0"; return; }
  if ! diff <(mask "$out") <(expected_json "$@") >/dev/null; then
    fail "$label: JSON differs"; diff <(mask "$out") <(expected_json "$@") >&2
  fi
  if [ -n "$reference" ]; then
    "$reference" --test "$image" "$work/$label.ref.json" >/dev/null 2>&1
    cmp -s <(mask "$out") <(mask "$work/$label.ref.json") || fail "$label: differs from the native build"
  fi
  [ "$(tail -c 2 "$out" | od -An -c | tr -d ' ')" = '}\n' ] || fail "$label: file must end in one LF"
}

expect_code() {  # label code image output
  local label="$1" code="$2" image="$3" out="$4"
  run "$image" "$out"
  local rc=$?
  [ $rc = "$code" ] || fail "$label: exit $rc, wanted $code"
  if [ "$code" = 2 ] && [ -e "$out" ]; then fail "$label: output must not be created"; fi
}

shot() { "$make_shot" "$work/$1" "${@:2}" || fail "make_screenshot $1"; }

shot full.png --cells 0,1,5 --seed 3
shot small.png --size 800x600 --cells 0,3
shot uhd.jpg --size 3840x2160 --cells 0,1,2,3,4,5,6,7 --seed 2
shot band.bmp --size 1920x1110 --band 30 --cells 2,6
shot thin-band.png --size 1920x1080 --band 15 --cells 4
shot wide.png --size 2560x1080 --cells 7
shot black.png --size 1920x1080 --flat 000000
shot huge.png --size 20000x10 --flat 336699

expect_detect full "$work/full.png" 1920 1080 0 1 5
expect_detect small "$work/small.png" 800 600 0 3
expect_detect uhd "$work/uhd.jpg" 3840 2160 0 1 2 3 4 5 6 7
expect_detect band "$work/band.bmp" 1920 1080 2 6
expect_detect thin-band "$work/thin-band.png" 1920 1080 4
expect_detect wide "$work/wide.png" 2560 1080 7
expect_detect black "$work/black.png" 1920 1080
for sample in "$root"/assets/samples/*; do
  out="$work/sample.json"
  rm -f "$out"
  run "$sample" "$out" || fail "sample $(basename "$sample"): exit $?"
  grep -q '"hasImage": true' "$out" || fail "sample $(basename "$sample"): no portrait found"
  if [ -n "$reference" ]; then
    "$reference" --test "$sample" "$work/sample.ref.json" >/dev/null 2>&1
    cmp -s <(mask "$out") <(mask "$work/sample.ref.json") || fail "sample $(basename "$sample"): differs from the native build"
  fi
done

: >"$work/empty.png"
printf 'not an image' >"$work/text.png"
mkdir -p "$work/folder.png"
head -c 20000 "$work/full.png" >"$work/cut.png"
expect_code missing 2 "$work/missing.png" "$work/o1.json"
expect_code zero-length 2 "$work/empty.png" "$work/o2.json"
expect_code text 2 "$work/text.png" "$work/o3.json"
expect_code directory 2 "$work/folder.png" "$work/o4.json"
expect_code truncated 2 "$work/cut.png" "$work/o5.json"
expect_code "20000x10" 2 "$work/huge.png" "$work/o6.json"
expect_code missing-folder 3 "$work/small.png" "$work/no/such/dir/out.json"
expect_code output-is-folder 3 "$work/small.png" "$work/folder.png"

printf '%8000s' x >"$work/old.json"
run "$work/small.png" "$work/old.json"
grep -q x "$work/old.json" && fail "existing output must be replaced, not appended to"

# Forms that are not the self-test never write the output file.
for form in "-test" "--TEST" "--test "; do
  rm -f "$work/never.json"
  # Not the self-test: the exe starts its panel, which the timeout ends.
  timeout 5 "${program[@]}" "$form" "$(arg_path "$work/small.png")" "$(arg_path "$work/never.json")" >/dev/null 2>&1
  [ -e "$work/never.json" ] && fail "argument '$form' must not select the self-test"
done

finish self-test
