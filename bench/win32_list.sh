#!/bin/bash
# The device list of the Win32 front end under Wine and Xvfb: runs TORVA_BENCH_LIST.EXE (the
# program with a timed driver, bench/win32_list_bench.cpp) in a network namespace of its own,
# with a fresh Wine prefix, and prints its figures. Called by bench/run.sh; needs root.
#   bash bench/win32_list.sh EXE N...
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$1
shift
for tool in wine Xvfb ip; do
    command -v "$tool" >/dev/null 2>&1 || { echo "win32_list.sh: needs $tool" >&2; exit 77; }
done

# The test network, the display and the work folder as the Wine tests make them; its own
# prefix, without their virtual desktop.
say() { echo "win32_list.sh: $*" >&2; }
# shellcheck source=../tests/wine/wine_env.sh
. "$root/tests/wine/wine_env.sh"
wine_up "torva-bw-$$" /tmp/torva-bench-wine.XXXXXX wine_down
wine_display 141 190 1024x768

mkdir -p "$work/app" && cp "$exe" "$work/app/"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=$display
# The Wine server makes the sockets: it starts in the tool's namespace (W), with every program.
ui_lang=C.UTF-8
W timeout 180 wineboot -i >/dev/null 2>&1
(cd "$work/app" && W timeout 280 wine "$(basename "$exe")" "$@" >/dev/null 2>&1)
rc=$?
W wineserver -k >/dev/null 2>&1
if [ ! -s "$work/app/torva_bench_list.txt" ]; then
    echo "win32_list.sh: no figures (exit code $rc)" >&2
    exit 1
fi
cat "$work/app/torva_bench_list.txt"
