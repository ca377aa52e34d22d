#!/usr/bin/env bash
# Runs a program against a simulator of its own on a free loopback port:
#
#   with_plcsim.sh PLCSIM PROGRAM [ARGS...]
#
# starts PLCSIM --port 0, runs PROGRAM ARGS... HOST PORT and exits with
# the program's status. HOST is 127.0.0.1, or the environment's
# WITH_PLCSIM_HOST (localhost, for a program that looks names up). The simulator is stopped on every exit path, and every
# wait is bounded: 5 s for the simulator to listen, 60 s for the program.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: with_plcsim.sh PLCSIM PROGRAM [ARGS...]" >&2; exit 2; }
plcsim=$1
shift

output=$(mktemp)
sim=
stop_simulator() {
  if [ -n "$sim" ] && kill -TERM "$sim" 2>/dev/null; then
    for _ in $(seq 20); do kill -0 "$sim" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -f "$output"
}
trap stop_simulator EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

"$plcsim" --port 0 >"$output" 2>&1 &
sim=$!
port=
for _ in $(seq 50); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$output")
  [ -n "$port" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the simulator did not start:" >&2
  cat "$output" >&2
  exit 1
fi

status=0
timeout 60 "$@" "${WITH_PLCSIM_HOST:-127.0.0.1}" "$port" || status=$?
[ $status -ne 124 ] || echo "$1 did not finish within 60 s" >&2
exit $status
