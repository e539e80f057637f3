#!/usr/bin/env bash
# Checks of the qovra-simplatform program: program_test.sh PROGRAM TREE CASE.
set -uo pipefail
program=$1
tree=$2

port_line='^listening 127\.0\.0\.1 [1-9][0-9]*$'

case $3 in
  input-end)
    # Listens, prints its port, and stops with status 0 when its input ends.
    out=$(printf '' | timeout 20 "$program" 0 "$tree") || { echo "status $?"; exit 1; }
    grep -Eq "$port_line" <<<"$out" || { echo "no port line: $out"; exit 1; }
    grep -q '^stopped (input closed)' <<<"$out" || { echo "no stop line: $out"; exit 1; }
    ;;
  signal)
    # SIGTERM stops it with status 0; its input is not watched.
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
    "$program" --no-stdin 0 "$tree" >"$out" </dev/null &
    pid=$!
    for _ in $(seq 1 200); do
      grep -Eq "$port_line" "$out" && break
      sleep 0.05
    done
    grep -Eq "$port_line" "$out" || { echo "no port line: $(cat "$out")"; kill "$pid"; exit 1; }
    kill -TERM "$pid"
    wait "$pid" || { echo "status $?"; exit 1; }
    grep -q '^stopped (signal)' "$out" || { echo "no stop line: $(cat "$out")"; exit 1; }
    ;;
  help)
    # --help goes to stdout with the account and the servers, and is no error.
    out=$("$program" --help) || { echo "status $?"; exit 1; }
    for want in '^usage: qovra-simplatform' 'user "demo", password "demo"' '^  media server ' '^  management server '; do
      grep -Eq "$want" <<<"$out" || { echo "no '$want' in: $out"; exit 1; }
    done
    ;;
  bundled-tree)
    # Without TREE.xml it serves the bundled tree and says what its video is.
    out=$(printf '' | timeout 20 "$program" 0) || { echo "status $?"; exit 1; }
    grep -Eq "$port_line" <<<"$out" || { echo "no port line: $out"; exit 1; }
    grep -Eq '^video (clip|filler)' <<<"$out" || { echo "no video line: $out"; exit 1; }
    ;;
  bad-clip)
    # A clip asked for by name that is no transport stream stops it.
    printf '' | "$program" --clip "$tree" 0 "$tree" >/dev/null 2>&1
    [ $? -eq 1 ] || exit 1
    ;;
  bad-port)
    printf '' | "$program" 70000 "$tree" >/dev/null 2>&1
    [ $? -eq 2 ] || exit 1
    ;;
  bad-tree)
    printf '' | "$program" 0 /nonexistent/tree.xml >/dev/null 2>&1
    [ $? -eq 1 ] || exit 1
    ;;
  *)
    echo "unknown case $3"
    exit 2
    ;;
esac
