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

. "$root/tests/net/netns.sh"
work=$(mktemp -d /tmp/torva-bench-wine.XXXXXX)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    torva_netns_down
    rm -rf "$work"
}
torva_netns_up "torva-bw-$$" || exit 1
trap cleanup EXIT

display=
for n in $(seq 141 190); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "win32_list.sh: no free X display" >&2; exit 1; }
Xvfb "$display" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

mkdir -p "$work/app" && cp "$exe" "$work/app/"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=$display
# The Wine server makes the sockets: it starts in the tool's namespace, with every program.
W() { torva_in_tool env LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@"; }
W timeout 180 wineboot -i >/dev/null 2>&1
(cd "$work/app" && W timeout 280 wine "$(basename "$exe")" "$@" >/dev/null 2>&1)
rc=$?
W wineserver -k >/dev/null 2>&1
if [ ! -s "$work/app/torva_bench_list.txt" ]; then
    echo "win32_list.sh: no figures (exit code $rc)" >&2
    exit 1
fi
cat "$work/app/torva_bench_list.txt"
