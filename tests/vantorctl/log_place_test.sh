#!/usr/bin/env bash
# Where Api.log goes and what a user is told, as a user meets it through
# vantorctl against plcsim:
# - a successful connect and close logs "mbtcpClose = 0", not the "in
#   progress" error the connect's start left behind;
# - when the log cannot be written beside the executable, the first failed
#   write prints one warning naming the file and VANTOR_LOG_DIR, and no more;
# - VANTOR_LOG_DIR puts the log in another folder, and vantorctl log reads it
#   from there, names the file it reads, and --last N shows the last N entries.
#
#   log_place_test.sh BUILD_BIN BUILD_LIB
set -euo pipefail
bin=${1:?usage: log_place_test.sh BUILD_BIN BUILD_LIB}
lib=${2:?usage: log_place_test.sh BUILD_BIN BUILD_LIB}
work=$(mktemp -d)
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# vantorctl in a folder of its own, beside a lib/ of the build's libraries,
# as an installed tree has them.
mkdir -p "$work/tree/bin" "$work/tree/lib"
cp "$bin/vantorctl" "$work/tree/bin/"
cp -P "$lib"/libvantor.so* "$lib"/libmerrow.so* "$work/tree/lib/"
ctl=$work/tree/bin/vantorctl

"$bin/plcsim" --port 0 >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q "listening on" "$work/sim.out" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")
[ -n "$port" ] || fail "plcsim did not start"

echo "-- a read: connect, exchange, close"
timeout 20 "$ctl" --port "$port" read holding 0 1 >/dev/null
grep -q "mbtcpClose = 0" "$work/tree/bin/Api.log" || { cat "$work/tree/bin/Api.log"; fail "no 'mbtcpClose = 0'"; }
grep -q "mbtcpClose = [1-9]" "$work/tree/bin/Api.log" && { cat "$work/tree/bin/Api.log"; fail "a stale system error"; }

echo "-- a log that cannot be written: one warning"
rm -f "$work/tree/bin/Api.log"
mkdir "$work/tree/bin/Api.log" # a folder where the file would be: no writer opens it, root neither
# A refused connect writes ten entries and more: all fail, one warning.
timeout 20 "$ctl" --port 1 read holding 0 1 >/dev/null 2>"$work/stderr" && fail "a read from port 1 succeeded"
warnings=$(grep -c "^vantor: cannot write the log " "$work/stderr" || true)
[ "$warnings" = 1 ] || { cat "$work/stderr"; fail "$warnings warnings, not 1"; }
grep -q "^vantor: cannot write the log $work/tree/bin/Api.log: .*VANTOR_LOG_DIR" "$work/stderr" ||
  { cat "$work/stderr"; fail "the warning names neither the file nor the way out"; }
rmdir "$work/tree/bin/Api.log"
if [ "$(id -u)" -ne 0 ]; then
  chmod a-w "$work/tree/bin"
  timeout 20 "$ctl" --port 1 read holding 0 1 >/dev/null 2>"$work/stderr" || true
  [ "$(grep -c "^vantor: cannot write the log " "$work/stderr")" = 1 ] || { cat "$work/stderr"; fail "read-only folder"; }
  chmod u+w "$work/tree/bin"
fi

echo "-- VANTOR_LOG_DIR: the log goes there, vantorctl log reads it there"
mkdir "$work/logs"
export VANTOR_LOG_DIR=$work/logs
timeout 20 "$ctl" --port "$port" read holding 0 1 >/dev/null
timeout 20 "$ctl" --port 1 read holding 0 1 >/dev/null 2>"$work/stderr" || true
grep -q "cannot write" "$work/stderr" && fail "a warning although the log could be written"
[ -f "$work/logs/Api.log" ] || fail "no log in VANTOR_LOG_DIR"
[ -e "$work/tree/bin/Api.log" ] && fail "a log beside the executable although VANTOR_LOG_DIR is set"
timeout 10 "$ctl" log --last 2 >"$work/table"
tail -n 1 "$work/table" | grep -qx "(2 of [0-9]* entries of $work/logs/Api.log)" || { cat "$work/table"; fail "which file"; }
[ "$(wc -l <"$work/table")" = 4 ] || { cat "$work/table"; fail "--last 2 is not a heading, 2 entries and the file"; }
sed -n 3p "$work/table" | grep -q "mbtcpClose = " || { cat "$work/table"; fail "not the last entries"; }
echo "log place: beside the executable, one warning when unwritable, VANTOR_LOG_DIR, --last"
