#!/bin/sh
# Runs one socket test program inside the tool's namespace of a fresh test network
# (tests/net/netns.sh), with the tool's host name set; the network is removed afterwards.
#   run_net_test.sh PROGRAM [ARGS...]
# Exits 77 (which ctest reports as skipped) where the network cannot be built.
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
runner_need_root "SKIP: the socket tests need root (network namespaces, port 67, raw ICMP)"
runner_need_tools "SKIP: the socket tests need %s" ip unshare
# shellcheck disable=SC2119  # the network's default names
runner_network || runner_skip "SKIP: network namespaces cannot be created here"
torva_in_tool "$@"
status=$?
exit $status
