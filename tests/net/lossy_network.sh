#!/usr/bin/env bash
# The client against the plcsim program over a slow, lossy network: the
# simulator in a network namespace of its own, joined to the driver's
# namespace through a bridge and a vde_switch hub with wirefilter (5 ms
# +- 2 ms each way), nftables dropping 1% of the packets each way; then a
# 10-second partition (nftables drops everything) and the recovery after it.
# Only addresses inside the namespaces made here (10.200.0.0/24) are used.
# Exit 77 (skipped) when not root or a tool is missing.
#
# usage: lossy_network.sh PLCSIM NET_DRIVER
set -euo pipefail

skip() { echo "skipped: $*"; exit 77; }
[ $# -eq 2 ] || { echo "usage: $0 PLCSIM NET_DRIVER" >&2; exit 2; }
plcsim=$1
driver=$2
# It takes most of a minute and times its calls: it runs alone, when asked.
[ "${VANTOR_NET_TEST:-}" = run ] || skip "runs with VANTOR_NET_TEST=run, as root (CI's stage \"lossy, slow network\")"
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
for tool in ip nft vde_switch wirefilter timeout; do
  command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install iproute2 nftables vde2)"
done

lossy_s=${LOSSY_SECONDS:-20}
partition_s=10
# Requests sent during the partition are retransmitted by TCP with a doubling
# wait; the last of them may go out up to about 13 s after the partition ends,
# and the connection answers again only then (the library keeps a connection
# whose answers are missing, as its calls do). The recovery phase outlasts it.
recovery_s=${RECOVERY_SECONDS:-30}

tag=vrt$$
net=$tag-net   # the bridges, the hub and the wire filter
host=$tag-host # the driver, 10.200.0.1
sim=$tag-sim   # the simulator, 10.200.0.2
dir=$(mktemp -d)

cleanup() {
  set +e
  for ns in "$host" "$sim" "$net"; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -z "$pids" ] || kill $pids 2>/dev/null
  done
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    left=$(for ns in "$host" "$sim" "$net"; do ip netns pids "$ns" 2>/dev/null; done)
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "${left:-}" ] || kill -9 $left 2>/dev/null
  for ns in "$host" "$sim" "$net"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

ip netns add "$net"
ip netns add "$host"
ip netns add "$sim"
ip -n "$net" link add br0 type bridge
ip -n "$net" link add brs type bridge
ip -n "$net" link add vh type veth peer name eth0 netns "$host"
ip -n "$net" link add vs type veth peer name eth0 netns "$sim"
ip -n "$net" tuntap add mode tap name tapa
ip -n "$net" tuntap add mode tap name tapb
ip -n "$net" link set vh master br0
ip -n "$net" link set tapb master br0
ip -n "$net" link set vs master brs
ip -n "$net" link set tapa master brs
for link in lo br0 brs vh vs tapa tapb; do ip -n "$net" link set "$link" up; done
ip -n "$host" addr add 10.200.0.1/24 dev eth0
ip -n "$sim" addr add 10.200.0.2/24 dev eth0
for ns in "$host" "$sim"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
done
# Static neighbours: a lost ARP packet would only add a delay of its own.
mac() { ip -n "$1" -o link show eth0 | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p'; }
ip -n "$host" neigh replace 10.200.0.2 lladdr "$(mac "$sim")" dev eth0 nud permanent
ip -n "$sim" neigh replace 10.200.0.1 lladdr "$(mac "$host")" dev eth0 nud permanent

ip netns exec "$net" vde_switch --daemon --hub --tap tapa --sock "$dir/hub" </dev/null >"$dir/hub.log" 2>&1
for _ in $(seq 50); do [ -S "$dir/hub/ctl" ] && break; sleep 0.1; done
ip netns exec "$net" setsid -f sh -c "sleep infinity | wirefilter -v $dir/hub:tap://tapb -d 5+2" \
  </dev/null >"$dir/wirefilter.log" 2>&1

ip netns exec "$sim" nft -f - <<'RULES'
table inet vrtloss {
  chain input { type filter hook input priority 0; policy accept; numgen random mod 100 < 1 drop; }
  chain output { type filter hook output priority 0; policy accept; numgen random mod 100 < 1 drop; }
}
RULES

ip netns exec "$sim" "$plcsim" --bind 10.200.0.2 --port 1502 >"$dir/sim.log" 2>&1 &
for _ in $(seq 50); do grep -q listening "$dir/sim.log" && break; sleep 0.1; done
grep -q listening "$dir/sim.log" || { echo "the simulator did not start:"; cat "$dir/sim.log"; exit 1; }

# A driver that ended early closes the command pipe: say so instead of
# dying of SIGPIPE without a word.
trap '' PIPE
tell() {
  echo "$1" >&3 2>/dev/null || { echo "the driver ended early:"; cat "$dir/driver.log"; exit 1; }
}

mkfifo "$dir/commands"
ip netns exec "$host" timeout 180 "$driver" 10.200.0.2 1502 <"$dir/commands" >"$dir/driver.log" 2>&1 &
driver_pid=$!
exec 3>"$dir/commands"

tell "phase lossy"
sleep "$lossy_s"
ip netns exec "$sim" nft -f - <<'RULES'
table inet vrtcut {
  chain input { type filter hook input priority -10; policy drop; }
  chain output { type filter hook output priority -10; policy drop; }
}
RULES
tell "phase partition"
sleep "$partition_s"
ip netns exec "$sim" nft delete table inet vrtcut
tell "phase recovery"
sleep "$recovery_s"
tell end
exec 3>&-

status=0
wait "$driver_pid" || status=$?
cat "$dir/driver.log"
exit "$status"
