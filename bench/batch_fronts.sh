#!/bin/bash
# A batch of N simulated cameras (one torva-sim-camera with --devices N, asking every 1 s)
# through a real front end, in a test network of its own (tests/net/netns.sh):
#   qt   the Qt torva offscreen, driven by the bench hook of torva-bench-qt: every camera listed,
#        Set Up Several Cameras, OK; timed from OK to the summary, with the longest gap of a
#        50 ms timer beside the window; with STOP_MS, Stop is pressed STOP_MS after OK
#   cli  `torva provision --plan FILE --first A` (or, for one camera, --mac and --address),
#        timed from its start to its exit
# Prints one line per run ("batch_qt ..." from the hook, or "batch_cli ..."), with set_up=K,
# the cameras that got their ACK as the cameras tell it.
# Called by bench/run.sh; needs root.
#   bash bench/batch_fronts.sh qt TORVA_BENCH_QT SIM_CAMERA N [STOP_MS]
#   bash bench/batch_fronts.sh cli TORVA SIM_CAMERA N
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
front=$1 program=$2 camera=$3 cameras=$4
stop_ms=${5:-}
interval_ms=1000
say() { echo "batch_fronts.sh: $*" >&2; }

# shellcheck source=../tests/net/netns.sh
. "$root/tests/net/netns.sh"
work=$(mktemp -d /tmp/torva-bench-fronts.XXXXXX)
torva_netns_up "torva-bf-$$" || exit 1
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'torva_netns_down; rm -rf "$work"' EXIT

# The addresses from .100 up: none of the test network's own hosts is among them.
first=$TORVA_SUBNET_PREFIX.100
first_mac=02-4C-58-00-0B-00
log=$work/cameras.log
ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$first_mac" --devices "$cameras" \
    --interface "$TORVA_CAMERA_IF" --interval-ms $interval_ms --duration-s 300 --quiet \
    >"$log" 2>/dev/null &
camera_pid=$!

status=0
if [ "$front" = qt ]; then
    line=$(cd "$work" && torva_in_tool timeout 420 "$program" --batch "$cameras" "$first" \
        $stop_ms 2>"$work/tool.err")
    [ -n "$line" ] || { say "no summary: $(tail -3 "$work/tool.err")"; status=1; }
else
    echo secret >"$work/password"
    start=$EPOCHREALTIME
    if [ "$cameras" = 1 ]; then
        (cd "$work" && torva_in_tool timeout 420 "$program" provision --mac "$first_mac" \
            --address "$first" --user admin --password-stdin --quiet --log "$work/TORVA.LOG" \
            <"$work/password" >"$work/tool.out" 2>"$work/tool.err")
    else
        python3 - "$first_mac" "$cameras" >"$work/plan.csv" <<'EOF'
import sys
first, count = sys.argv[1], int(sys.argv[2])
parts = [int(p, 16) for p in first.split("-")]
low = (parts[3] << 16) | (parts[4] << 8) | parts[5]
for i in range(count):
    n = low + i
    print("-".join(f"{b:02X}" for b in parts[:3] + [n >> 16 & 255, n >> 8 & 255, n & 255]))
EOF
        (cd "$work" && torva_in_tool timeout 420 "$program" provision --plan "$work/plan.csv" \
            --first "$first" --user admin --password-stdin --quiet --log "$work/TORVA.LOG" \
            <"$work/password" >"$work/tool.out" 2>"$work/tool.err")
    fi
    code=$?
    end=$EPOCHREALTIME
    line=$(python3 -c "print(f'batch_cli cameras=$cameras seconds={$end - $start:.2f} exit=$code')")
    [ $code = 0 ] || { say "exit $code: $(tail -3 "$work/tool.err")"; status=1; }
fi
for pid in $(ip netns pids "$TORVA_NS_CAMERA"); do kill "$pid" 2>/dev/null; done
wait "$camera_pid" 2>/dev/null
set_up=$(grep -c "^got ack" "$log")
[ -n "$line" ] && echo "$line set_up=$set_up interval_ms=$interval_ms"
[ "$set_up" = "$cameras" ] || [ -n "$stop_ms" ] || { say "$set_up of $cameras set up"; status=1; }
exit $status
