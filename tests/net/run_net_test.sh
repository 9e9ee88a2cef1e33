#!/bin/sh
# Runs one socket test program inside the tool's namespace of a fresh test network
# (tests/net/netns.sh), with the tool's host name set; the network is removed afterwards.
#   run_net_test.sh PROGRAM [ARGS...]
# Exits 77 (which ctest reports as skipped) where the network cannot be built.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the socket tests need root (network namespaces, port 67, raw ICMP)"
    exit 77
fi
for tool in ip unshare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: the socket tests need $tool"
        exit 77
    fi
done
. "$(dirname "$0")/netns.sh"
if ! torva_netns_up; then
    echo "SKIP: network namespaces cannot be created here"
    exit 77
fi
torva_in_tool "$@"
status=$?
exit $status
