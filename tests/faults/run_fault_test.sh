#!/bin/sh
# Runs one fault test inside the tool's namespace of a test network of its own (netns.sh).
#   run_fault_test.sh [--rival] [--full-disk] PROGRAM [ARGS...]
# --rival: a real DHCP server (dnsmasq) in a namespace of its own on the same bridge, with a
#   range of its own, reading nothing of /etc and bound to its veth; stopped at the end.
# --full-disk: the program is copied into a small tmpfs, mounted in a mount namespace of its
#   own, and run from there, so that its packet log lies on a disk the test can fill.
# Exits 77 (which ctest reports as skipped) where the network cannot be built.
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
rival=0
full_disk=0
while :; do
    case "$1" in
    --rival) rival=1; shift ;;
    --full-disk) full_disk=1; shift ;;
    *) break ;;
    esac
done
runner_need_root "SKIP: the fault tests need root (network namespaces, port 67, mounts)"
runner_need_tools "SKIP: the fault tests need %s" ip unshare
if [ "$rival" = 1 ] && ! command -v dnsmasq >/dev/null 2>&1 && [ ! -x /usr/sbin/dnsmasq ]; then
    runner_skip "SKIP: the rival-server test needs dnsmasq (package dnsmasq-base: scripts/setup.sh)"
fi

runner_network "torva-fault-$$" || runner_skip "SKIP: no network namespaces here"
work=$(mktemp -d /tmp/torva-faults-XXXXXX) || exit 1
rival_pid=
cleanup() {
    if [ -n "$rival_pid" ]; then
        kill "$rival_pid" 2>/dev/null
        wait "$rival_pid" 2>/dev/null
    fi
    [ -n "$TORVA_NS_RIVAL" ] && ip netns del "$TORVA_NS_RIVAL" 2>/dev/null
    torva_netns_down
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$rival" = 1 ]; then
    TORVA_NS_RIVAL=$TORVA_NS_ID-rival
    TORVA_RIVAL_ADDR=$TORVA_SUBNET_PREFIX.45
    export TORVA_NS_RIVAL TORVA_RIVAL_ADDR
    torva_netns_attach "$TORVA_NS_RIVAL" p-rival "$TORVA_RIVAL_ADDR" || exit 1
    # DHCP only (no DNS), its own range, nothing read from /etc, files in the work directory.
    dnsmasq=$(command -v dnsmasq || echo /usr/sbin/dnsmasq)
    ip netns exec "$TORVA_NS_RIVAL" "$dnsmasq" --keep-in-foreground --conf-file=/dev/null \
        --no-resolv --no-hosts --port=0 --interface=eth0 --bind-interfaces \
        --except-interface=lo --dhcp-range="$TORVA_SUBNET_PREFIX.100,$TORVA_SUBNET_PREFIX.149,255.255.255.0,10m" \
        --dhcp-leasefile="$work/rival.leases" --pid-file="$work/rival.pid" --user=root \
        --group=root --log-facility="$work/rival.log" --log-dhcp &
    rival_pid=$!
    # Ready when it holds the server port in its namespace.
    n=0
    until ip netns exec "$TORVA_NS_RIVAL" ss -uln 'sport = :67' | grep -q ':67'; do
        n=$((n + 1))
        if [ $n -gt 50 ] || ! kill -0 "$rival_pid" 2>/dev/null; then
            echo "dnsmasq did not start:" >&2
            cat "$work/rival.log" >&2 2>/dev/null
            exit 1
        fi
        sleep 0.1
    done
    TORVA_RIVAL_LOG=$work/rival.log
    export TORVA_RIVAL_LOG
fi

if [ "$full_disk" = 1 ]; then
    program=$1
    shift
    # Own mount namespace, so that the small disk is seen by this run only and goes with it.
    # The disk holds the program and 4 MiB more, whatever size the build gave the program.
    disk_kib=$(( ($(stat -c %s "$program") + 1023) / 1024 + 4096 ))
    torva_in_tool unshare --mount --propagation private sh -c '
        disk=$1 program=$2 disk_kib=$3; shift 3
        mount -t tmpfs -o "size=${disk_kib}k" torva-full-disk "$disk" || exit 1
        cp "$program" "$disk/" || exit 1
        TORVA_FULL_DISK=$disk exec "$disk/$(basename "$program")" "$@"' sh "$work" "$program" "$disk_kib" "$@"
    status=$?
else
    torva_in_tool "$@"
    status=$?
fi
exit $status
