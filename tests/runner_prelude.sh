# shellcheck shell=sh
# The start that the test runners share, sourced by each from its folder below tests/
# (net/run_net_test.sh, faults/run_fault_test.sh, flood/run_flood_test.sh, demo/run_demo_test.sh,
# install/run.sh, wine/run.sh, wine/release.sh), in POSIX sh or bash:
#     . "$(dirname "$0")/../runner_prelude.sh"
# Sets $here, the runner's folder, and $top, the checkout. A run that lacks root or a tool is
# skipped with the runner's own words for it: exit 77, which ctest reports as skipped.
#   runner_skip MESSAGE               MESSAGE, and exit 77
#   runner_need_root MESSAGE          skipped with MESSAGE unless run as root
#   runner_need_tools FORMAT TOOL...  skipped with FORMAT (printf; %s the tool) for the first
#                                     TOOL that is not on PATH
#   runner_network [ID]               brings the test network of tests/net/netns.sh up, its
#                                     names from ID (netns.sh's own default without one), and
#                                     removes it on exit; fails where it cannot be built
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)

runner_skip() {
    printf '%s\n' "$1"
    exit 77
}

runner_need_root() {
    [ "$(id -u)" -eq 0 ] || runner_skip "$1"
}

runner_need_tools() {
    runner_format=$1
    shift
    for runner_tool in "$@"; do
        if ! command -v "$runner_tool" >/dev/null 2>&1; then
            # shellcheck disable=SC2059  # the format is the runner's own
            runner_skip "$(printf "$runner_format" "$runner_tool")"
        fi
    done
}

runner_network() {
    # shellcheck source=net/netns.sh
    . "$top/tests/net/netns.sh"
    torva_netns_up "$@"
}
