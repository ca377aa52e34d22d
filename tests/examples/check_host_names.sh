#!/usr/bin/env bash
# Where a user types a host: the demo and the examples look a name up
# (localhost is in every /etc/hosts; the examples through libvantor's
# mbtcpHostAddress) and say clearly when a name has no address, instead of
# failing as an unreachable network.
#
#   check_host_names.sh DEMO EXAMPLE...
set -euo pipefail
demo=${1:?usage: check_host_names.sh DEMO EXAMPLE...}
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# expect NAME STATUS TEXT COMMAND...: the command exits with STATUS and its
# output holds TEXT, and nowhere an unreachable network.
expect() {
  local name=$1 status=$2 text=$3 got=0
  shift 3
  timeout 60 "$@" >"$work/out" 2>&1 || got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$text" "$work/out" || grep -qi "unreachable" "$work/out"; then
    echo "$name: exit $got (wanted $status), output without '$text':" >&2
    cat "$work/out" >&2
    fail=1
  fi
}

# Port 1 of loopback: nothing listens there, so the walk stops at its connect.
expect "demo, a name" 1 "Read-only walk against 127.0.0.1:1" "$demo" --host localhost --port 1
expect "demo, no such name" 2 "--host: no IPv4 address for 'no-such-host.invalid'" \
  "$demo" --host no-such-host.invalid
for example in "$@"; do
  # Looked up, the name reaches loopback's port 1, which refuses the connect.
  expect "$(basename "$example"), a name" 1 "cannot connect to localhost:1" "$example" localhost 1
  expect "$(basename "$example"), no such name" 2 \
    "no IPv4 address was found for the host name 'no-such-host.invalid'" "$example" no-such-host.invalid 1
done
[ $fail -eq 0 ] && echo "host names: looked up by the demo and the examples, a name without an address said clearly"
exit $fail
