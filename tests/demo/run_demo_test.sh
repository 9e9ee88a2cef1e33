#!/bin/sh
# Walks the demo once without a display, with what the build tree BUILD_DIR has built, and
# leaves its screenshots and logs in OUT_DIR.
#   run_demo_test.sh BUILD_DIR OUT_DIR
# Exits 77 (which ctest reports as skipped) without root: the demo needs network namespaces.
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
runner_need_root "SKIP: the demo needs root (network namespaces, port 67, raw ICMP)"
exec bash "$top/scripts/demo.sh" --headless --no-build --build-dir "$1" --out "$2"
