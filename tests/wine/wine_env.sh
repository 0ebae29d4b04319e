#!/usr/bin/env bash
# Sourced by every script that runs tovra.exe under Wine. It gives Wine a private
# display and a private prefix so that runs are headless, repeatable and never
# touch the developer's own ~/.wine. Idempotent: a second source reuses both.
#
#   TOVRA_WINE_ROOT  where the prefix and the Xvfb lock live (default build/wine)

_tovra_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export TOVRA_WINE_ROOT="${TOVRA_WINE_ROOT:-$_tovra_root/build/wine}"
export WINEPREFIX="${WINEPREFIX_OVERRIDE:-$TOVRA_WINE_ROOT/prefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompt.
export WINEDLLOVERRIDES="mscoree,mshtml="
# WinHTTP's default proxy reads these; a stray proxy would break loopback tests.
unset http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY
# Our users run a Chinese Windows: GetACP() must be 936 and CJK names must survive.
# TOVRA_WINE_LOCALE picks another one for a prefix of its own (C.UTF-8 gives 1252).
export LANG="${TOVRA_WINE_LOCALE:-zh_CN.UTF-8}" LC_ALL="${TOVRA_WINE_LOCALE:-zh_CN.UTF-8}"

mkdir -p "$TOVRA_WINE_ROOT"

_tovra_start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && continue
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    # The server outlives this script: it must not keep any descriptor of the
    # caller open (a build lock held through flock would never be released).
    (
      for fd in /proc/self/fd/*; do
        fd="${fd##*/}"
        [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
      done
      exec Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1
    ) &
    local pid=$!
    local i
    for i in $(seq 1 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        echo "$n" >"$TOVRA_WINE_ROOT/display"
        echo "$pid" >"$TOVRA_WINE_ROOT/xvfb.pid"
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "wine_env: could not start Xvfb" >&2
  return 1
}

# Reuse our Xvfb when it is still alive, otherwise start one on a free number.
if [ -f "$TOVRA_WINE_ROOT/xvfb.pid" ] && kill -0 "$(cat "$TOVRA_WINE_ROOT/xvfb.pid")" 2>/dev/null; then
  export DISPLAY=":$(cat "$TOVRA_WINE_ROOT/display")"
else
  _tovra_start_xvfb || return 1 2>/dev/null || exit 1
fi

if [ ! -f "$WINEPREFIX/.tovra-ready" ]; then
  # A locale generated for zh_CN is part of the contract; say so early.
  locale -a 2>/dev/null | grep -qi '^zh_CN.utf-\?8$' ||
    echo "wine_env: locale zh_CN.UTF-8 is not generated; Wine will use code page 1252" >&2
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei UI' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.tovra-ready"
fi

# Helpers of the scripts that drive Wine programs.
# zpath PATH: the Windows spelling of a Linux path, through Wine's Z: drive.
zpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }
# await SECONDS COMMAND...: polls the command every 0.2 s until it succeeds.
await() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}
# await_is SECONDS WANT COMMAND...: polls until the command prints WANT. The
# command runs again on every try; a "$(...)" among await's arguments would be
# read once, before the first try, and a state that came a moment later would
# never be seen.
await_is() {
  local seconds="$1" want="$2"
  shift 2
  await "$seconds" _prints "$want" "$@"
}
_prints() {
  local want="$1"
  shift
  [ "$("$@")" = "$want" ]
}

# Stops our Xvfb and the prefix's wineserver; test.sh calls it on exit.
tovra_wine_down() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -f "$TOVRA_WINE_ROOT/xvfb.pid" ]; then
    kill "$(cat "$TOVRA_WINE_ROOT/xvfb.pid")" 2>/dev/null || true
    rm -f "$TOVRA_WINE_ROOT/xvfb.pid"
  fi
}
