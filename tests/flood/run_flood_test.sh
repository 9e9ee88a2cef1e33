#!/bin/sh
# Runs the flood test inside the tool's namespace of a test network of its own (netns.sh),
# so that nothing it broadcasts leaves the namespaces it creates.
#   run_flood_test.sh TEST-BINARY [GTEST-ARGS]
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
    echo "flood test skipped: creating network namespaces needs root" >&2
    exit 77
fi
if ! command -v ip >/dev/null 2>&1; then
    echo "flood test skipped: iproute2 (ip) is not installed" >&2
    exit 77
fi
. "$here/../net/netns.sh"
torva_netns_up "torva-flood-$$" || exit 1
torva_in_tool "$@"
