#!/usr/bin/env bash
# The include arrows of libvantor run one way only, and the sockets stay in
# the platform folders.
#
# libvantor is built in layers, each including only those below it:
#   platform/  the system: sockets, files, clocks, texts
#   log/       Api.log, on top of the platform
#   core/      the connection table, the frames, the foreground transactions
#   worker/    the background workers, on top of the table
# and the load and unload hooks (vantor/library_app.cpp), which start the
# table and stop the workers, above both halves.
#
# A socket header (sys/socket.h, netinet/, arpa/, netdb.h, poll.h, select,
# winsock2.h, ws2tcpip.h...) is included
# - in libvantor and libmerrow only in their platform folders
#   (vantor/platform/, merrow/platform/);
# - in the simulator only in sim/bench_answer.cpp (a loopback client for the
#   round-trip benchmark, which runs on Linux only): the server reaches its
#   sockets through the programs' layer, vantor/platform/programs/, so that
#   it builds for every system. What decides an answer (frames, memory,
#   faults, program, motion, request texts) never sees a socket.
# Tests, benchmarks, examples and tools are programs that host the libraries
# or stand in for their peers (raw clients, scripted controllers, socket
# pairs fed to the engines, host-name lookups): they use the programs' layer
# where they run on every system, and the system's sockets where they are
# Linux by nature, and are not checked.
#
#   check_layering.sh REPO
set -euo pipefail
repo=${1:?usage: check_layering.sh REPO}
fail=0

# Include lines of the C and C++ sources under `dir` matching `pattern`,
# comment lines left out, minus the files `allowed` matches.
includes() {
  local dir=$1 pattern=$2 allowed=$3
  # Called inside $(...): a fault of the check itself is told as a hit, so
  # that it fails the check instead of passing it unseen.
  [ -d "$repo/$dir" ] || { echo "no folder $repo/$dir to look at"; return 0; }
  local found status=0
  # grep's 1 is "no include of that kind"; 2 and above, a fault of the check.
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$repo/$dir" \
            --include='*.cpp' --include='*.h' --include='*.c') || status=$?
  [ $status -le 1 ] || { echo "the look at $dir failed (grep exit status $status)"; return 0; }
  [ -n "$found" ] || return 0
  grep -vE "^$repo/($allowed):" <<<"$found" || true
}

refuse() {
  local what=$1 hits=$2
  if [ -n "$hits" ]; then
    echo "$what:" >&2
    echo "$hits" >&2
    fail=1
  fi
}

# An include of a libvantor folder, by its full path or relative to a sibling.
folder() { echo "(\\.\\./)*(vantor/)?$1/"; }

refuse "core/ includes worker/ (only the load and unload hooks start both halves)" \
  "$(includes vantor/core "$(folder worker)" '^$')"
for upper in core worker; do
  refuse "log/ includes $upper/ (the log sits below the table and the workers)" \
    "$(includes vantor/log "$(folder $upper)" '^$')"
done
for upper in log core worker; do
  refuse "platform/ includes $upper/ (the platform is the bottom layer)" \
    "$(includes vantor/platform "$(folder $upper)" '^$')"
done

sockets='sys/socket\.h|sys/select\.h|sys/un\.h|netinet/|arpa/|netdb\.h|poll\.h|ifaddrs\.h|net/if\.h'
sockets+='|winsock2?\.h|ws2tcpip\.h|mswsock\.h|iphlpapi\.h'
refuse "a socket header in libvantor outside vantor/platform/" \
  "$(includes vantor "$sockets" 'vantor/platform/[^:]*')"
refuse "a socket header in libmerrow outside merrow/platform/" \
  "$(includes merrow "$sockets" 'merrow/platform/[^:]*')"
refuse "a socket header in the simulator outside its network files" \
  "$(includes sim "$sockets" 'sim/bench_answer\.cpp')"

[ $fail -eq 0 ] && echo "layering: kept"
exit $fail
