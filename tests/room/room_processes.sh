# Sourced by the room scripts: a private work folder and the background
# processes a script starts (append their pids to `pids`), both gone when it
# exits; free loopback ports and waiting for a listener.
work="$(mktemp -d)"
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}
# A script may define on_failure to say what it saw before the folder goes,
# and on_exit to put back what it changed.
trap 'rc=$?; [ "$rc" = 0 ] || ! declare -F on_failure >/dev/null || on_failure; stop_all; rm -rf "$work"
  ! declare -F on_exit >/dev/null || on_exit' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../free_port.sh"
wait_port() {
  for _ in $(seq 1 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$1),0.2)" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
