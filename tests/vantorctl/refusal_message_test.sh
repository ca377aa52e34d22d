#!/usr/bin/env bash
# vantorctl's message for an argument the libraries refuse names the
# argument and the limit, as the libraries' last error says them; exit 3.
#
#   refusal_message_test.sh BUILD_BIN
set -euo pipefail
bin=${1:?usage: refusal_message_test.sh BUILD_BIN}
work=$(mktemp -d)
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export VANTOR_LOG_DIR=$work # the build's bin/ keeps no log of this test
"$bin/plcsim" --port 0 >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q "listening on" "$work/sim.out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")
[ -n "$port" ] || { echo "plcsim did not start" >&2; exit 1; }

fail=0
expect() {
  local text=$1 status=0
  shift
  timeout 20 "$bin/vantorctl" --port "$port" "$@" >/dev/null 2>"$work/err" || status=$?
  if [ "$status" != 3 ] || ! grep -qF "$text" "$work/err"; then
    echo "vantorctl $*: exit $status, said: $(cat "$work/err"); wanted exit 3 and: $text" >&2
    fail=1
  fi
}
expect "read vorn type 40 from 0 x200 refused by the library, nothing was sent: count 200 of Vorn type 40 is more than one read carries (at most 123 registers)" \
  vorn read 40 0 200
expect "elements 250 to 259 of Vorn type 41 are outside its 200 to 255" vorn read 41 250 10
expect "elements 376 to 400 of Vorn type 33 are outside its 0 to 377, octal" vorn read 33 376 3
expect "element number 128 of Zelt type 0 ends in bit 8 (the last digit is the bit, 0 to 7)" zelt write 0 128 1
expect "count 1937 of Zelt type 0 is more than one write carries (at most 1936 bits)" \
  zelt write 0 0 $(printf '1 %.0s' $(seq 1937))
expect "entry 0 has batch type 20, outside 0 to 15" batch 20:0
[ $fail -eq 0 ] && echo "vantorctl names each refused argument and its limit"
exit $fail
