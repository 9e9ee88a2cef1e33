#!/usr/bin/env bash
# Builds the two release artefacts into dist/, each from a clean Release tree of its own:
#   dist/TORVA-<version>-win64.zip   TORVA.EXE (MinGW-w64, static, stripped), README.txt, LICENSE.txt
#   dist/torva_<version>_<arch>.deb  the Linux program, menu entry, icons, metainfo (CPack)
# The version is the CMake project's. Needs the packages of scripts/setup.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dist=$top/dist
jobs=$(nproc)
mkdir -p "$dist"

linux=$top/build/release-linux
rm -rf "$linux"
cmake -S "$top" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$linux" -j "$jobs"
(cd "$linux" && cpack -B "$linux/package" >/dev/null)

win32=$top/build/release-win32
rm -rf "$win32"
cmake -S "$top" -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVA_BUILD_WINE_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$win32" -j "$jobs"
(cd "$win32" && cpack -B "$win32/package" >/dev/null)

cp "$linux"/package/torva_*.deb "$win32"/package/TORVA-*-win64.zip "$dist/"
echo "release.sh: in $dist:"
for file in "$linux"/package/torva_*.deb "$win32"/package/TORVA-*-win64.zip; do
    printf '  %-28s %8d bytes\n' "$(basename "$file")" "$(stat -c %s "$file")"
done
printf '  TORVA.EXE in the zip: %d bytes\n' "$(stat -c %s "$win32/platform/win32/TORVA.EXE")"
