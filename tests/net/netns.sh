#!/bin/sh
# A throw-away test network in network namespaces, so that broadcasts and pings never touch
# the machine's own interfaces. Needs root (or CAP_SYS_ADMIN + CAP_NET_ADMIN) and iproute2.
#
#        tool (eth0 192.168.77.10, no default route, host name "torva-tool")
#          |
#   bridge namespace: br0  ---  camera (eth0 192.168.77.20)
#          |             \
#          |              bare camera (eth0 without address: a camera that sends from 0.0.0.0)
#        host (eth0 192.168.77.30, answers ping: an address "in use")
#          |
#        quiet host (eth0 192.168.77.40, ignores echo requests but answers ARP, as a PC
#                    behind its firewall does)
#
# 192.168.77.99 is in the subnet and unused; 192.168.77.50 is a good new address for a camera.
#
# With TORVA_NETNS_LINKS=2 the tool's PC has a second card, made before eth0 so that the system
# lists it first, as a laptop lists its Wi-Fi before a USB Ethernet adapter:
#
#        office (eth0 192.168.78.1: the router) --- tool (wan0 192.168.78.10, default route
#                                                         via the router; the host name maps
#                                                         to this address)
#
# The camera's link (eth0) then has no route beyond its subnet, while the limited broadcast's
# route follows the default route onto wan0.
#
# With TORVA_NETNS_TOOL_CARD=linklocal the tool's eth0 holds only the link-local address
# TORVA_TOOL_LINKLOCAL_ADDR (169.254.77.10/16), as Windows gives a card that found no DHCP
# server; with TORVA_NETNS_TOOL_CARD=bare it holds none, as NetworkManager leaves it. Either way
# the PC has no address in the cameras' subnet (TORVA_TOOL_ADDR is then nobody's).
#
# With TORVA_NETNS_NOARP=1 the tool's PC also has a link that resolves no addresses, as a tunnel
# has, to a peer that holds an address on it:
#
#        tool (noarp0 10.88.0.1, arp off) --- peer (eth0 10.88.0.2, arp off)
# Every name starts with torva-<pid>- (pid of the shell that brought the network up), so
# several runs can share the machine.
#
# Use as a library (POSIX sh or bash):
#     . tests/net/netns.sh
#     torva_netns_up            # creates everything, exports TORVA_* (below), removes it all
#                               # on EXIT/INT/TERM; if you set your own EXIT trap, call
#                               # torva_netns_down from it
#     torva_in_tool CMD ARGS    # runs CMD in the tool's namespace, with the host name
#                               # torva-tool in its own UTS namespace, /etc/hosts mapping it
#     ip netns exec "$TORVA_NS_CAMERA" CMD ARGS   # runs CMD on the camera's side
#     torva_netns_down          # (also done by the trap)
# Use as a command:
#     tests/net/netns.sh run CMD ARGS   # up, CMD in the root namespace with TORVA_* set,
#                                       # then down; exits with CMD's status
#     tests/net/netns.sh up             # prints the TORVA_* assignments and leaves it up
#     tests/net/netns.sh down ID        # removes what "up" printed as TORVA_NS_ID
#
# Exported: TORVA_NS_ID, TORVA_NS_TOOL, TORVA_NS_CAMERA, TORVA_NS_BARE_CAMERA, TORVA_NS_HOST,
#   TORVA_NS_QUIET_HOST, TORVA_NS_BRIDGE,
#   TORVA_TOOL_IF, TORVA_CAMERA_IF, TORVA_TOOL_ADDR, TORVA_CAMERA_ADDR, TORVA_HOST_ADDR,
#   TORVA_QUIET_HOST_ADDR,
#   TORVA_FREE_ADDR, TORVA_NEW_ADDR, TORVA_TOOL_HOSTNAME, TORVA_LOOPBACK_HOSTNAME
#   (TORVA_LOOPBACK_HOSTNAME resolves to 127.0.1.1 in the tool's namespace, as Debian maps
#   a host name).

TORVA_SUBNET_PREFIX=192.168.77

torva_netns_names() {
    TORVA_NS_ID=$1
    TORVA_NS_TOOL=$1-tool
    TORVA_NS_CAMERA=$1-cam
    TORVA_NS_BARE_CAMERA=$1-bare
    TORVA_NS_HOST=$1-host
    TORVA_NS_QUIET_HOST=$1-quiet
    TORVA_NS_BRIDGE=$1-br
    TORVA_TOOL_IF=eth0
    TORVA_CAMERA_IF=eth0
    TORVA_TOOL_ADDR=$TORVA_SUBNET_PREFIX.10
    TORVA_CAMERA_ADDR=$TORVA_SUBNET_PREFIX.20
    TORVA_HOST_ADDR=$TORVA_SUBNET_PREFIX.30
    TORVA_QUIET_HOST_ADDR=$TORVA_SUBNET_PREFIX.40
    TORVA_NEW_ADDR=$TORVA_SUBNET_PREFIX.50
    TORVA_FREE_ADDR=$TORVA_SUBNET_PREFIX.99
    TORVA_TOOL_HOSTNAME=torva-tool
    TORVA_LOOPBACK_HOSTNAME=torva-loopback-name
    TORVA_NS_OFFICE=$1-office
    TORVA_OFFICE_IF=eth0
    TORVA_OFFICE_ADDR=192.168.78.1
    TORVA_TOOL_WAN_IF=wan0
    TORVA_TOOL_WAN_ADDR=192.168.78.10
    TORVA_NS_PEER=$1-peer
    TORVA_NOARP_IF=noarp0
    TORVA_NOARP_ADDR=10.88.0.1
    TORVA_NOARP_PEER_ADDR=10.88.0.2
    TORVA_TOOL_LINKLOCAL_ADDR=169.254.77.10
    export TORVA_TOOL_LINKLOCAL_ADDR
    export TORVA_NS_PEER TORVA_NOARP_IF TORVA_NOARP_ADDR TORVA_NOARP_PEER_ADDR
    export TORVA_NS_OFFICE TORVA_OFFICE_IF TORVA_OFFICE_ADDR TORVA_TOOL_WAN_IF TORVA_TOOL_WAN_ADDR
    export TORVA_NS_ID TORVA_NS_TOOL TORVA_NS_CAMERA TORVA_NS_BARE_CAMERA TORVA_NS_HOST \
        TORVA_NS_QUIET_HOST TORVA_NS_BRIDGE \
        TORVA_TOOL_IF TORVA_CAMERA_IF TORVA_TOOL_ADDR TORVA_CAMERA_ADDR TORVA_HOST_ADDR \
        TORVA_QUIET_HOST_ADDR \
        TORVA_NEW_ADDR TORVA_FREE_ADDR TORVA_TOOL_HOSTNAME TORVA_LOOPBACK_HOSTNAME
}

# One end in the bridge namespace, enslaved to br0; the other in `ns` as eth0 with `addr`.
torva_netns_attach() {
    ns=$1 port=$2 addr=$3
    # The tool's namespace may exist already, holding its first card.
    [ -e "/var/run/netns/$ns" ] || ip netns add "$ns" || return 1
    # No IPv6 chatter on the test link: captures then hold only what the tests send.
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1
    ip -n "$ns" link set lo up
    ip -n "$TORVA_NS_BRIDGE" link add "$port" type veth peer name eth0 netns "$ns" || return 1
    ip -n "$TORVA_NS_BRIDGE" link set "$port" master br0 up
    ip -n "$ns" link set eth0 up
    if [ -n "$addr" ]; then ip -n "$ns" addr add "$addr/24" dev eth0 || return 1; fi
}

torva_netns_create() {
    ip netns add "$TORVA_NS_BRIDGE" || return 1
    ip netns exec "$TORVA_NS_BRIDGE" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1
    ip -n "$TORVA_NS_BRIDGE" link add br0 type bridge stp_state 0 forward_delay 0 || return 1
    ip -n "$TORVA_NS_BRIDGE" link set br0 up
    if [ "${TORVA_NETNS_LINKS:-1}" = 2 ]; then torva_netns_office || return 1; fi
    tool_addr=$TORVA_TOOL_ADDR
    [ -n "${TORVA_NETNS_TOOL_CARD:-}" ] && tool_addr=
    torva_netns_attach "$TORVA_NS_TOOL" p-tool "$tool_addr" || return 1
    case ${TORVA_NETNS_TOOL_CARD:-} in
    '' | bare) ;;
    linklocal)
        ip -n "$TORVA_NS_TOOL" addr add "$TORVA_TOOL_LINKLOCAL_ADDR/16" dev eth0 || return 1
        ;;
    *) return 1 ;;
    esac
    torva_netns_attach "$TORVA_NS_CAMERA" p-cam "$TORVA_CAMERA_ADDR" || return 1
    torva_netns_attach "$TORVA_NS_HOST" p-host "$TORVA_HOST_ADDR" || return 1
    torva_netns_attach "$TORVA_NS_QUIET_HOST" p-quiet "$TORVA_QUIET_HOST_ADDR" || return 1
    ip netns exec "$TORVA_NS_QUIET_HOST" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || return 1
    torva_netns_attach "$TORVA_NS_BARE_CAMERA" p-bare "" || return 1
    if [ "${TORVA_NETNS_NOARP:-0}" = 1 ]; then torva_netns_noarp || return 1; fi
    # The camera's link deliberately has no default route: a PC wired straight to a camera.
    if ip -n "$TORVA_NS_TOOL" route show default dev "$TORVA_TOOL_IF" | grep -q .; then return 1; fi
    hosts_addr=$TORVA_TOOL_ADDR
    [ "${TORVA_NETNS_LINKS:-1}" = 2 ] && hosts_addr=$TORVA_TOOL_WAN_ADDR
    # `ip netns exec` bind-mounts these over /etc/hosts for whatever runs in the namespace.
    mkdir -p "/etc/netns/$TORVA_NS_TOOL" || return 1
    cat >"/etc/netns/$TORVA_NS_TOOL/hosts" <<EOF
127.0.0.1 localhost
$hosts_addr $TORVA_TOOL_HOSTNAME
127.0.1.1 $TORVA_LOOPBACK_HOSTNAME
EOF
}

# The tool's first card, wan0, to the office namespace whose router carries the default route.
torva_netns_office() {
    for ns in "$TORVA_NS_TOOL" "$TORVA_NS_OFFICE"; do
        ip netns add "$ns" || return 1
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
            net.ipv6.conf.default.disable_ipv6=1
        ip -n "$ns" link set lo up
    done
    ip -n "$TORVA_NS_TOOL" link add "$TORVA_TOOL_WAN_IF" type veth peer name "$TORVA_OFFICE_IF" \
        netns "$TORVA_NS_OFFICE" || return 1
    ip -n "$TORVA_NS_TOOL" link set "$TORVA_TOOL_WAN_IF" up
    ip -n "$TORVA_NS_OFFICE" link set "$TORVA_OFFICE_IF" up
    ip -n "$TORVA_NS_TOOL" addr add "$TORVA_TOOL_WAN_ADDR/24" dev "$TORVA_TOOL_WAN_IF" || return 1
    ip -n "$TORVA_NS_OFFICE" addr add "$TORVA_OFFICE_ADDR/24" dev "$TORVA_OFFICE_IF" || return 1
    ip -n "$TORVA_NS_TOOL" route add default via "$TORVA_OFFICE_ADDR" || return 1
}

# The tool's link without ARP, noarp0, to the peer namespace.
torva_netns_noarp() {
    ip netns add "$TORVA_NS_PEER" || return 1
    ip netns exec "$TORVA_NS_PEER" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1
    ip -n "$TORVA_NS_PEER" link set lo up
    ip -n "$TORVA_NS_TOOL" link add "$TORVA_NOARP_IF" type veth peer name eth0 \
        netns "$TORVA_NS_PEER" || return 1
    ip -n "$TORVA_NS_TOOL" link set "$TORVA_NOARP_IF" arp off up || return 1
    ip -n "$TORVA_NS_PEER" link set eth0 arp off up || return 1
    ip -n "$TORVA_NS_TOOL" addr add "$TORVA_NOARP_ADDR/24" dev "$TORVA_NOARP_IF" || return 1
    ip -n "$TORVA_NS_PEER" addr add "$TORVA_NOARP_PEER_ADDR/24" dev eth0 || return 1
}

torva_netns_down() {
    [ -n "$TORVA_NS_ID" ] || return 0
    for ns in "$TORVA_NS_TOOL" "$TORVA_NS_CAMERA" "$TORVA_NS_BARE_CAMERA" "$TORVA_NS_HOST" \
        "$TORVA_NS_QUIET_HOST" "$TORVA_NS_OFFICE" "$TORVA_NS_PEER" "$TORVA_NS_BRIDGE"; do
        # Not every namespace exists in every layout (the office one needs two links).
        ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "/etc/netns/$TORVA_NS_TOOL"
    TORVA_NS_ID=
}

torva_netns_up() {
    torva_netns_names "${1:-torva-$$}"
    trap torva_netns_down EXIT
    trap 'exit 130' INT TERM
    if ! torva_netns_create; then
        echo "netns.sh: could not create the test network $TORVA_NS_ID" >&2
        torva_netns_down
        return 1
    fi
}

torva_in_tool() {
    ip netns exec "$TORVA_NS_TOOL" unshare --uts sh -c 'hostname "$0" && exec "$@"' \
        "$TORVA_TOOL_HOSTNAME" "$@"
}

# Run as a command (not sourced).
case "${0##*/}" in
netns.sh)
    case "$1" in
    run)
        shift
        torva_netns_up || exit 1
        "$@"
        exit $?
        ;;
    up)
        torva_netns_names "torva-$$"
        if ! torva_netns_create; then torva_netns_down; exit 1; fi
        env | grep '^TORVA_' | sort
        ;;
    down)
        [ -n "$2" ] || { echo "usage: $0 down ID" >&2; exit 2; }
        torva_netns_names "$2"
        torva_netns_down
        ;;
    *)
        echo "usage: $0 run CMD ARGS | up | down ID   (or source it: see the top of the file)" >&2
        exit 2
        ;;
    esac
    ;;
esac
