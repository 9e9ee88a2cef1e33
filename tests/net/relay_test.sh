#!/bin/bash
# Cameras behind a DHCP relay agent, on a test network of namespaces of its own: the ISC relay
# (dhcrelay) in a router between the cameras' VLAN and the PC's segment, a simulated camera
# behind it, a second one on the PC's own segment, and a host on the VLAN that answers ping.
#
#   tool (eth0 192.168.77.10, route to 10.20.3.0/24 via the router)
#     |          local camera (no address)
#   br0 ------ router (r0 192.168.77.1 | r1 10.20.3.1, forwarding, dhcrelay -iu r0 -id r1)
#                                          |
#                                        br1 ------ camera (no address) --- host (10.20.3.30)
#
# One run of `torva provision --plan` sets up both cameras, with --unchecked=no: the check of
# the relayed camera's address is freed by the router's "host unreachable" for it; the relayed one is answered by
# unicast to the agent's port 67, from port 67, with giaddr kept, the server identifier the
# address the agent reached and the agent as the router; the local one by broadcast to port 68,
# as always. A second run asks for the host's address behind the router: the echo crosses the
# router and finds it in use.
#
#   tests/net/relay_test.sh TORVA_PROGRAM SIM_CAMERA
# Exit 77 (skipped) without root, ip, dhcrelay or tshark.
set -u
program=$1
camera=$2
for tool in ip dhcrelay tshark python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing" >&2; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root for the namespaces" >&2; exit 77; }

id=torva-relay-$$
ns_tool=$id-tool ns_router=$id-rtr ns_bridge=$id-br ns_local=$id-local ns_cam=$id-cam
ns_host=$id-host
work=$(mktemp -d)
pids=()
down() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for n in $ns_tool $ns_router $ns_bridge $ns_local $ns_cam $ns_host; do
    ip netns del "$n" 2>/dev/null
  done
  rm -rf "$work"
}
trap down EXIT INT TERM

for n in $ns_tool $ns_router $ns_bridge $ns_local $ns_cam $ns_host; do ip netns add "$n"; done
nsx() { ip netns exec "$@"; }
nsx "$ns_bridge" ip link add br0 type bridge
nsx "$ns_bridge" ip link add br1 type bridge
# link NS IFNAME BRIDGE: a veth from NS's IFNAME to a port of BRIDGE.
port=0
link() {
  port=$((port + 1))
  ip link add "p$port-$$" netns "$ns_bridge" type veth peer name "$2" netns "$1"
  nsx "$ns_bridge" ip link set "p$port-$$" master "$3" up
  nsx "$1" ip link set "$2" up
  nsx "$1" ip link set lo up
}
link "$ns_tool" eth0 br0
link "$ns_router" r0 br0
link "$ns_local" eth0 br0
link "$ns_router" r1 br1
link "$ns_cam" eth0 br1
link "$ns_host" eth0 br1
nsx "$ns_bridge" ip link set br0 up
nsx "$ns_bridge" ip link set br1 up
nsx "$ns_tool" ip addr add 192.168.77.10/24 dev eth0
nsx "$ns_tool" ip route add 10.20.3.0/24 via 192.168.77.1
nsx "$ns_router" ip addr add 192.168.77.1/24 dev r0
nsx "$ns_router" ip addr add 10.20.3.1/24 dev r1
nsx "$ns_router" sysctl -qw net.ipv4.ip_forward=1
nsx "$ns_host" ip addr add 10.20.3.30/24 dev eth0
nsx "$ns_host" ip route add default via 10.20.3.1
# The router answers ARP for nobody else, and tells "host unreachable" for a silent address.

nsx "$ns_router" dhcrelay -4 -d -q -pf "$work/dhcrelay.pid" -iu r0 -id r1 192.168.77.10 \
  >"$work/dhcrelay.out" 2>&1 &
pids+=($!)
nsx "$ns_tool" tshark -q -i eth0 -w "$work/tool.pcap" -f "udp port 67 or udp port 68 or icmp" \
  >/dev/null 2>&1 &
pids+=($!)
sleep 3

relayed_mac=02-F1-AA-00-00-31
local_mac=02-F1-AA-00-00-32
nsx "$ns_cam" "$camera" --mac "$relayed_mac" --broadcast-flag --interval-ms 1000 --duration-s 120 \
  >"$work/relayed.out" 2>&1 &
pids+=($!)
nsx "$ns_local" "$camera" --mac "$local_mac" --interval-ms 1000 --duration-s 120 \
  >"$work/local.out" 2>&1 &
pids+=($!)

printf '%s,10.20.3.57\n%s,192.168.77.50\n' "$relayed_mac" "$local_mac" >"$work/plan.csv"
: >"$work/torva.INI"
echo secret | nsx "$ns_tool" "$program" provision --plan "$work/plan.csv" --user admin \
  --password-stdin --unchecked=no --settings "$work/torva.INI" --log "$work/TORVA.LOG" \
  --report "$work/report.csv" --quiet >"$work/provision.out" 2>&1
status=$?

# The address of the host behind the router is in use: the check's echo crossed the router.
third_mac=02-F1-AA-00-00-33
nsx "$ns_cam" "$camera" --mac "$third_mac" --broadcast-flag --interval-ms 1000 --duration-s 60 \
  >"$work/third.out" 2>&1 &
pids+=($!)
echo secret | nsx "$ns_tool" timeout 100 "$program" provision --mac "$third_mac" \
  --address 10.20.3.30 --user admin --password-stdin --unchecked=yes --settings "$work/torva.INI" \
  --log "$work/TORVA2.LOG" --quiet >"$work/in_use.out" 2>&1
in_use_status=$?

# A plan's address outside the relayed camera's network: that camera is left, with why.
fourth_mac=02-F1-AA-00-00-34
nsx "$ns_cam" "$camera" --mac "$fourth_mac" --broadcast-flag --interval-ms 1000 --duration-s 30 \
  >"$work/fourth.out" 2>&1 &
pids+=($!)
echo secret | nsx "$ns_tool" timeout 100 "$program" provision --mac "$fourth_mac" \
  --address 10.20.9.57 --user admin --password-stdin --unchecked=yes --settings "$work/torva.INI" \
  --log "$work/TORVA3.LOG" --json --quiet >"$work/outside.out" 2>&1
outside_status=$?
sleep 1
kill "${pids[1]}" 2>/dev/null
sleep 1

fail=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; fail=1; fi; }
check '[ $status -eq 0 ]' "torva provision exited $status: $(cat "$work/provision.out")"
check 'grep -q "got ack $relayed_mac address 10.20.3.57" "$work/relayed.out"' \
  "the relayed camera took its address: $(cat "$work/relayed.out")"
check 'grep -q "got ack $local_mac address 192.168.77.50" "$work/local.out"' \
  "the local camera took its address"
check '[ $in_use_status -eq 4 ]' \
  "the address behind the router found in use (exit $in_use_status): $(cat "$work/in_use.out")"

check '[ $outside_status -eq 1 ] && grep -q "\"result\":\"outside-network\"" "$work/outside.out" && grep -q "10.20.3.0/24" "$work/outside.out"' \
  "an address outside the camera's network refused (exit $outside_status): $(cat "$work/outside.out")"
check '! grep -q "heard offer $fourth_mac" "$work/fourth.out"' "nothing offered outside its network"
check '[ -z "$(cut -f2 "$work/provision.out" | grep -x 192.168.77.1)" ]' \
  "the relayed camera is not listed at its agent's address"

# The replies as they left the tool's card, byte for byte.
tshark -r "$work/tool.pcap" -Y "!icmp && ip.src == 192.168.77.10 && (udp.srcport == 67 || udp.dstport == 68)" -T fields \
  -e ip.dst -e udp.srcport -e udp.dstport -e udp.payload >"$work/replies.txt" 2>/dev/null
tshark -r "$work/tool.pcap" -Y "icmp.type == 8 && ip.dst == 10.20.3.30" -T fields -e ip.dst \
  >"$work/echo.txt" 2>/dev/null
check '[ -s "$work/echo.txt" ]' "the echo to 10.20.3.30 left towards the router"
python3 - "$work/replies.txt" "$relayed_mac" "$local_mac" <<'EOF' || fail=1
import sys
lines = [l.split('\t') for l in open(sys.argv[1]).read().split('\n') if l.strip()]
def mac(m): return bytes(int(x, 16) for x in m.split('-'))
def options(b):
    out, at = {}, 240
    while at < len(b) and b[at] != 255:
        if b[at] == 0: at += 1; continue
        out.setdefault(b[at], b[at + 2:at + 2 + b[at + 1]]); at += 2 + b[at + 1]
    return out
replies = {}
for dst, sport, port, payload in lines:
    b = bytes.fromhex(payload.replace(':', ''))
    key = (b[28:34], options(b)[53][0])
    replies.setdefault(key, (dst, int(sport), int(port), b))
bad = []
def expect(cond, what):
    if not cond: bad.append(what)
for kind in (2, 5):
    r = replies.get((mac(sys.argv[2]), kind)); l = replies.get((mac(sys.argv[3]), kind))
    expect(r is not None and l is not None, f"both cameras got message type {kind}")
    if r is None or l is None: continue
    (rdst, rsport, rport, rb), (ldst, lsport, lport, lb) = r, l
    expect((rdst, rport, rsport) == ("10.20.3.1", 67, 67), f"type {kind} to the agent's port 67 from 67: {rdst}:{rport} from {rsport}")
    expect((ldst, lport) == ("255.255.255.255", 68), f"type {kind} broadcast to 68 locally: {ldst}:{lport}")
    expect(len(rb) == 492 and len(lb) == 492, "492 bytes each")
    expect(rb[24:28] == bytes([10, 20, 3, 1]), "giaddr kept")
    expect(lb[24:28] == bytes(4), "giaddr 0 on the own link")
    ro, lo = options(rb), options(lb)
    expect(ro[54] == bytes([192, 168, 77, 10]) and rb[20:24] == ro[54], "server identifier and siaddr: the address the agent reached")
    expect(ro.get(3) == bytes([10, 20, 3, 1]), "the agent is the router")
    expect(3 not in lo, "no router locally, as the settings file gives none")
    # Apart from the camera's own fields, giaddr, the router option and the broadcast bit that
    # the agent takes the reply on by, the bytes are the single road's.
    def plain(b, o):
        b = bytearray(b)
        b[4:8] = bytes(4); b[10:12] = bytes(2); b[16:20] = bytes(4); b[24:44] = bytes(20)
        opts = {k: v for k, v in o.items() if k != 3}
        return bytes(b[:236]), opts
    expect(plain(rb, ro)[0] == plain(lb, lo)[0], "the header, the camera's fields apart, as locally")
    expect(set(plain(rb, ro)[1]) == set(plain(lb, lo)[1]), "the same options apart from the router")
    expect(ro[43] == lo[43], "the same credential token")
for b in bad: print("FAILED:", b, file=sys.stderr)
sys.exit(1 if bad else 0)
EOF
if [ $fail -ne 0 ]; then
  echo "--- provision" >&2; cat "$work/provision.out" >&2
  echo "--- relay" >&2; cat "$work/dhcrelay.out" >&2
  echo "--- replies" >&2; cat "$work/replies.txt" >&2
fi
exit $fail
