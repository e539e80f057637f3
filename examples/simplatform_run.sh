#!/usr/bin/env bash
# Runs a host program against the simulated platform on loopback:
#
#   simplatform_run.sh SIMPLATFORM [SERVER OPTIONS...] -- PROGRAM [ARGS...]
#
# Starts SIMPLATFORM on a free 127.0.0.1 port (with its bundled tree and
# clip unless the options say otherwise), runs PROGRAM ARGS... 127.0.0.1
# PORT, then stops the server and prints its closing line. The exit status
# is the program's. scripts/demo and the demo's tests use it.
set -euo pipefail

server=$1
shift
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
[ $# -gt 1 ] || { echo "usage: $0 SIMPLATFORM [SERVER OPTIONS...] -- PROGRAM [ARGS...]" >&2; exit 2; }
shift

work=$(mktemp -d)
server_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server runs until its input ends: fd 3 holds the input open.
mkfifo "$work/input"
"$server" "${server_args[@]}" 0 <"$work/input" >"$work/server.log" 2>&1 &
server_pid=$!
exec 3>"$work/input"

port=
for _ in $(seq 1 100); do
  # The port line comes first; the rest of the start-up lines follow it.
  if grep -q '^video ' "$work/server.log"; then
    port=$(awk '/^listening/ { print $3; exit }' "$work/server.log")
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "simulated platform did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "simulated platform did not report its port" >&2
  exit 1
fi
echo "simulated platform: management server on 127.0.0.1:$port; $(grep '^video ' "$work/server.log")"

set +e
"$@" 127.0.0.1 "$port"
status=$?
set -e

exec 3>&-
wait "$server_pid" 2>/dev/null || true
server_pid=
echo "simulated platform: $(tail -n 1 "$work/server.log")"
exit "$status"
