#!/bin/bash
# Builds the benchmarks into build/bench (and the Win32 list benchmark into build/bench-win32)
# and prints the performance figures, each beside the floor it is measured against in the same
# run and beside its goal. Writes build/bench/results.md and build/bench/device_list.png. Needs
# root: the end-to-end, start-up, Qt and Win32 list figures run in network namespaces of their
# own (tests/net/netns.sh); nothing is sent anywhere else.
#   sudo bash bench/run.sh [--quick]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/bench
work=$out/run
quick=0
[ "${1:-}" = "--quick" ] && quick=1
if [ "$(id -u)" != 0 ]; then
    echo "bench/run.sh: needs root (network namespaces)" >&2
    exit 1
fi

# The configure logs lie beside the build trees, in build/, which a fresh clone lacks.
mkdir -p "$out"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVA_BUILD_BENCH=ON \
    >"$out.cmake.log" 2>&1 || { cat "$out.cmake.log" >&2; exit 1; }
ninja -C "$out" torva torva_bench torva-bench-qt torva-bench-load torva-sim-camera
exe=$root/build/win32/platform/win32/TORVA.EXE
driver_exe=$root/build/win32/tests/wine/torva_driver.exe
if [ ! -f "$root/build/win32/build.ninja" ]; then
    cmake -S "$root" -B "$root/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
fi
# TORVA.EXE and the driver that presses its buttons as a user would (the Wine tests' own).
ninja -C "$root/build/win32" torva torva_driver
# TORVA.EXE's code with the device list driver (bench/win32_list_bench.cpp), run under Wine.
cmake -S "$root" -B "$root/build/bench-win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DTORVA_BUILD_WIN32_BENCH=ON \
    -DTORVA_BUILD_WINE_TESTS=OFF >"$out.win32.cmake.log" 2>&1 || { cat "$out.win32.cmake.log" >&2; exit 1; }
ninja -C "$root/build/bench-win32" torva_bench_list
list_exe=$root/build/bench-win32/platform/win32/TORVA_BENCH_LIST.EXE

rm -rf "$work"
mkdir -p "$work"
cd "$work"
export TORVA_BENCH_DIR=$work
bin=$out/bench
repetitions=5
[ $quick = 1 ] && repetitions=2

echo "== receive path and device list (fake window side), $repetitions repetitions interleaved"
"$bin/torva_bench" --benchmark_repetitions=$repetitions --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.3 --benchmark_out="$work/bench.json" --benchmark_out_format=json \
    --benchmark_report_aggregates_only=true | grep -E "median|^Benchmark|^---"

echo "== instructions per datagram (callgrind, user space)"
for what in receive-tagged receive-untagged floor-tagged floor-untagged; do
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/callgrind.$what" \
        "$bin/torva_bench" --callgrind "$what" 2000 2>"$work/callgrind.$what.err"
    total=$(sed -n 's/^totals: *//p' "$work/callgrind.$what" | head -1)
    echo "callgrind subject=$what datagrams=2000 instructions=$total" | tee -a "$work/figures.txt"
done

. "$root/tests/net/netns.sh"
torva_netns_up "torva-bench-$$" || exit 1
export QT_QPA_PLATFORM=offscreen
# A private runtime directory: other instances of the tool on this machine are not "running".
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'torva_netns_down; rm -rf "$XDG_RUNTIME_DIR"' EXIT

echo "== device list on the Qt list widget (offscreen)"
torva_in_tool "$bin/torva-bench-qt" --device-list 10 1000 10000 2>"$work/qt_list.err" |
    tee -a "$work/figures.txt"

echo "== device list on the Win32 list view (Wine, Xvfb), window shown and hidden"
# The Wine side runs in a namespace and a prefix of its own (bench/win32_list.sh).
for mode in "" --hidden; do
    bash "$root/bench/win32_list.sh" "$list_exe" $mode 10 1000 10000 2>>"$work/win32_list.err" |
        tee -a "$work/figures.txt"
done

echo "== start-up to a bound port and a shown window, idle memory"
runs=10
[ $quick = 1 ] && runs=3
torva_in_tool "$bin/torva-bench-load" startup --runs $runs --label torva -- \
    "$out/platform/qt/torva" 2>>"$work/startup.err" | tee -a "$work/figures.txt"
torva_in_tool "$bin/torva-bench-load" startup --runs $runs --ready --label torva-bench-qt -- \
    "$bin/torva-bench-qt" --startup 2>>"$work/startup.err" | tee -a "$work/figures.txt"

echo "== one camera, OK to the camera's DHCPACK, on both front ends"
# Each front end in a test network of its own (bench/ok_to_ack.sh), with a fresh camera per run.
ack_runs=4
[ $quick = 1 ] && ack_runs=2
bash "$root/bench/ok_to_ack.sh" qt "$bin/torva-bench-qt" "$out/tools/torva-sim-camera" \
    $ack_runs 2>>"$work/ok_to_ack.err" | tee -a "$work/figures.txt"
bash "$root/bench/ok_to_ack.sh" wine "$exe" "$out/tools/torva-sim-camera" $ack_runs \
    "$driver_exe" 2>>"$work/ok_to_ack.err" | tee -a "$work/figures.txt"

# The receiver runs in the tool's namespace; the paced sender in the camera's, over the bridge.
tool_pid() { ip netns pids "$TORVA_NS_TOOL" | head -1; }
stop_tool_side() {
    for pid in $(ip netns pids "$TORVA_NS_TOOL"); do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
search() {
    label=$1
    shift
    ip netns exec "$TORVA_NS_CAMERA" "$bin/torva-bench-load" search --to "$TORVA_TOOL_ADDR" \
        --watch-pid "$(tool_pid)" --label "$label" "$@" | tee -a "$work/figures.txt"
}
wait_bound() {
    for _ in $(seq 100); do
        pid=$(tool_pid)
        if [ -n "$pid" ] && grep -q ':0043 ' "/proc/$pid/net/udp" 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    echo "bench/run.sh: nothing bound port 67 in the tool's namespace" >&2
    exit 1
}

echo "== end to end over UDP (veth and bridge in namespaces): highest rate handled without loss"
# Four senders on as many threads: one sender could not saturate the bare loop. The tool and
# the bare receive-and-log loop take turns, twice each; the best rate of each side counts.
senders=4
rounds=2
[ $quick = 1 ] && rounds=1
record_bytes=1410
for round in $(seq $rounds); do
    torva_in_tool "$out/platform/qt/torva" 2>>"$work/e2e.err" &
    wait_bound
    search torva --senders $senders --log "$out/platform/qt/TORVA.LOG"
    stop_tool_side
    rm -f "$out/platform/qt/TORVA.LOG"
    # The bare loop writes as many bytes per datagram as the tool's records took.
    measured=$(sed -n 's/^e2e label=torva .*log_bytes_per_record=\([0-9]*\).*/\1/p' \
        "$work/figures.txt" | tail -1)
    [ -n "$measured" ] && [ "$measured" -gt 0 ] && record_bytes=$measured
    torva_in_tool "$bin/torva-bench-load" bare --seconds 200 --log "$work/bare.log" \
        --record-bytes "$record_bytes" 2>>"$work/e2e.err" &
    wait_bound
    search bare-receive-and-log-loop --senders $senders
    stop_tool_side
done

echo "== whole loop at saturation: both receivers up at once, flooded in turns"
# The tool in its namespace and the bare loop in the host's stay up together, so that a slower
# spell of this machine falls on both halves of a pair. Each flood offers more than either can
# take; what counts is what each handled per second of sending and draining.
torva_in_tool "$out/platform/qt/torva" 2>>"$work/e2e.err" &
wait_bound
tool=$(tool_pid)
ip netns exec "$TORVA_NS_HOST" "$bin/torva-bench-load" bare --seconds 200 --log "$work/bare.log" \
    --record-bytes "$record_bytes" 2>>"$work/e2e.err" &
bare=$!
sleep 0.5
flood() {
    ip netns exec "$TORVA_NS_CAMERA" "$bin/torva-bench-load" search --to "$1" --watch-pid "$2" \
        --senders $senders --max-rate 250000 --once --log "$3" 2>>"$work/e2e.err"
}
flood "$TORVA_TOOL_ADDR" "$tool" "$out/platform/qt/TORVA.LOG" >/dev/null
pairs=6
[ $quick = 1 ] && pairs=3
for pair in $(seq $pairs); do
    flood "$TORVA_TOOL_ADDR" "$tool" "$out/platform/qt/TORVA.LOG" |
        sed "s/^trial label=[^ ]*/saturation label=torva pair=$pair/" | tee -a "$work/figures.txt"
    flood "$TORVA_HOST_ADDR" "$bare" "$work/bare.log" |
        sed "s/^trial label=[^ ]*/saturation label=bare pair=$pair/" | tee -a "$work/figures.txt"
done
kill "$bare" 2>/dev/null || true
stop_tool_side
rm -f "$out/platform/qt/TORVA.LOG"

torva_netns_down

echo "== batches through the real front ends: simulated cameras asking every 1 s"
# Each in a test network of its own (bench/batch_fronts.sh). One camera first, as the ratio's
# denominator measured in this run: OK to ACK on the Qt window, start to exit on the command line.
TORVA_ACK_INTERVAL_MS=1000 bash "$root/bench/ok_to_ack.sh" qt "$bin/torva-bench-qt" \
    "$out/tools/torva-sim-camera" $ack_runs 2>>"$work/ok_to_ack.err" | tee -a "$work/figures.txt"
TORVA_ACK_INTERVAL_MS=1000 bash "$root/bench/ok_to_ack.sh" wine "$exe" "$out/tools/torva-sim-camera" \
    $ack_runs "$driver_exe" 2>>"$work/ok_to_ack.err" | tee -a "$work/figures.txt"
fronts() { bash "$root/bench/batch_fronts.sh" "$@" 2>>"$work/batch.err" | tee -a "$work/figures.txt"; }
for _ in $(seq 2); do fronts cli "$out/platform/qt/torva" "$out/tools/torva-sim-camera" 1; done
for cameras in 10 50; do
    fronts qt "$bin/torva-bench-qt" "$out/tools/torva-sim-camera" $cameras
    fronts cli "$out/platform/qt/torva" "$out/tools/torva-sim-camera" $cameras
done
# TORVA.EXE under Wine, driven by the Wine tests' driver, which also times the loop's answers.
fronts wine "$exe" "$out/tools/torva-sim-camera" 10 "$driver_exe"
# Stop pressed 8 s after OK, once the batch is under way.
fronts qt "$bin/torva-bench-qt" "$out/tools/torva-sim-camera" 10 8000

echo "== sizes"
strip_size() {
    "$1" -o "$work/stripped" "$2" && stat -c %s "$work/stripped"
    rm -f "$work/stripped"
}
echo "size name=torva bytes=$(stat -c %s "$out/platform/qt/torva") stripped=$(strip_size strip "$out/platform/qt/torva")" |
    tee -a "$work/figures.txt"
echo "size name=TORVA.EXE bytes=$(stat -c %s "$exe") stripped=$(strip_size x86_64-w64-mingw32-strip "$exe")" |
    tee -a "$work/figures.txt"

machine="$(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, Linux $(uname -r)"
python3 "$root/bench/report.py" --json "$work/bench.json" --figures "$work/figures.txt" \
    --machine "$machine" --markdown "$out/results.md" --svg "$out/device_list.svg" \
    --mvg "$work/device_list.mvg"
# ImageMagick draws the plot itself (no SVG renderer needed).
convert -size 760x360 xc:white -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
    -draw "$(cat "$work/device_list.mvg")" "$out/device_list.png"
echo "written: $out/results.md, $out/device_list.png"
