#!/usr/bin/env bash
# TORVA.EXE, torva-cli.exe and the Wine suites' own programs, built into the Win32 tree (configured
# first where it is not). Run by ctest once before the suites that use them, so that a tree where
# only the Linux build was made runs those suites with `ctest -j` too; the suites build again
# under the same lock, which then finds nothing to do.
set -u
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
build=${TORVA_WIN32_BUILD:-$top/build/win32}
say() { printf '%s\n' "$*"; }
runner_need_tools 'SKIP: the Windows build needs %s' x86_64-w64-mingw32-g++ cmake ninja
# shellcheck source=wine_env.sh
. "$top/tests/wine/wine_env.sh"
wine_build
say "built $build"
