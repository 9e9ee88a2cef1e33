#!/bin/sh
# Runs the flood test inside the tool's namespace of a test network of its own (netns.sh),
# so that nothing it broadcasts leaves the namespaces it creates.
#   run_flood_test.sh TEST-BINARY [GTEST-ARGS]
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
runner_need_root "flood test skipped: creating network namespaces needs root" >&2
runner_need_tools "flood test skipped: iproute2 (%s) is not installed" ip >&2
runner_network "torva-flood-$$" || exit 1
torva_in_tool "$@"
