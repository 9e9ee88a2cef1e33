#!/usr/bin/env bash
# Builds the Linux tool, the simulated camera and the tests into build/linux, and the Windows
# program TORVA.EXE with the MinGW-w64 cross compiler into build/win32.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

cmake -S "$top" -B "$top/build/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build/linux" -j "$jobs"

if [ "${TORVA_SKIP_WIN32:-0}" != 1 ]; then
  cmake -S "$top" -B "$top/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$top/build/win32" -j "$jobs"
fi
