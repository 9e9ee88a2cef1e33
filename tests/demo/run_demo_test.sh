#!/bin/sh
# Walks the demo once without a display, with what the build tree BUILD_DIR has built, and
# leaves its screenshots and logs in OUT_DIR.
#   run_demo_test.sh BUILD_DIR OUT_DIR
# Exits 77 (which ctest reports as skipped) without root: the demo needs network namespaces.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the demo needs root (network namespaces, port 67, raw ICMP)"
    exit 77
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
exec bash "$top/scripts/demo.sh" --headless --no-build --build-dir "$1" --out "$2"
