#!/usr/bin/env bash
# room_load refuses a setting it cannot read, with a message naming it,
# before it connects anywhere: a benchmark run on a typo would print figures
# for a load nobody asked for.
set -u
load="$1"
fails=0
# settings | what the message must name
while IFS='|' read -r settings expect; do
  # shellcheck disable=SC2086
  out="$("$load" 1 10 $settings 2>&1)"
  rc=$?
  if [ "$rc" -ne 2 ] || [[ "$out" != *"$expect"* ]]; then
    echo "FAIL: room_load 1 10 $settings: rc $rc, said: $out (wanted rc 2 and \"$expect\")"
    fails=$((fails + 1))
  fi
done <<'CASES'
warm_s|NAME=VALUE, not warm_s
warm_s=abc|warm_s wants a number of zero or more, not "abc"
warm_s=2s|warm_s wants a number
warm_s=-1|warm_s wants a number
sync_ms=0|sync_ms wants a number above zero
change_s=0|change_s wants a number above zero
act_s=-5|act_s wants a number above zero
join_rate=|join_rate wants a number above zero
measure_s=inf|measure_s wants a number above zero
bogus=1|unknown setting bogus
CASES
[ "$fails" -eq 0 ] && echo "room_load settings: every bad setting refused"
exit $((fails > 0))
