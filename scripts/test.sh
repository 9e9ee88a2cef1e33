#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Linux and the Windows program, then runs
# the unit tests, the socket tests in network namespaces, the Qt GUI tests, the Windows program
# under Wine, the bounded fuzz run and the sanitizer build. Ends with ctest's own summary.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
bash scripts/build.sh

# Every suite is registered with ctest (the slow ones under labels), so the last lines are the
# test runner's own summary.
ctest --test-dir build/linux --output-on-failure --timeout 900 -j "$(nproc)" "$@"
