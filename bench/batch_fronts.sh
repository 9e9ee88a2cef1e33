#!/bin/bash
# A batch of N simulated cameras (one torva-sim-camera with --devices N, asking every 1 s)
# through a real front end, in a test network of its own (tests/net/netns.sh):
#   qt   the Qt torva offscreen, driven by the bench hook of torva-bench-qt: every camera listed,
#        Set Up Several Cameras, OK; timed from OK to the summary, with the longest gap of a
#        50 ms timer beside the window; with STOP_MS, Stop is pressed STOP_MS after OK
#   cli  `torva provision --plan FILE --first A` (or, for one camera, --mac and --address),
#        timed from its start to its exit
#   wine TORVA.EXE under Wine and Xvfb, driven by the Wine tests' driver as a user would: every
#        camera listed, Set Up Several Cameras, OK; timed from OK to the summary, while the
#        driver sends the main window a message every 50 ms and times the answers
# Prints one line per run ("batch_qt ..." from the hook, "batch_cli ..." or "batch_wine ..."),
# with set_up=K, the cameras that got their ACK as the cameras tell it.
# Called by bench/run.sh; needs root.
#   bash bench/batch_fronts.sh qt TORVA_BENCH_QT SIM_CAMERA N [STOP_MS]
#   bash bench/batch_fronts.sh cli TORVA SIM_CAMERA N
#   bash bench/batch_fronts.sh wine TORVA.EXE SIM_CAMERA N DRIVER_EXE
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
front=$1 program=$2 camera=$3 cameras=$4
stop_ms=
driver_exe=
if [ "$front" = wine ]; then driver_exe=${5:-}; else stop_ms=${5:-}; fi
interval_ms=1000
say() { echo "batch_fronts.sh: $*" >&2; }

if [ "$front" = wine ]; then
    for tool in wine Xvfb; do
        command -v "$tool" >/dev/null 2>&1 || { say "needs $tool"; exit 77; }
    done
    # The test network, the display, the work folder and the prefix as the Wine tests make them.
    # shellcheck source=../tests/wine/wine_env.sh
    . "$root/tests/wine/wine_env.sh"
    exe=$program
    wine_up "torva-bf-$$" /tmp/torva-bench-fronts.XXXXXX wine_down
    wine_display 141 190 1024x768
    wine_locales "$work/locale"
    wine_prefix 1024x768 2>/dev/null
else
    # shellcheck source=../tests/net/netns.sh
    . "$root/tests/net/netns.sh"
    work=$(mktemp -d /tmp/torva-bench-fronts.XXXXXX)
    torva_netns_up "torva-bf-$$" || exit 1
    export QT_QPA_PLATFORM=offscreen
    XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    trap 'torva_netns_down; rm -rf "$work"' EXIT
fi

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
elif [ "$front" = wine ]; then
    (cd "$app" && W timeout 420 wine TORVA.EXE >/dev/null 2>&1) &
    tool_pid=$!
    title=$(python3 "$root/tests/wine/string_text.py" 102 en)
    form="Set Up Several Cameras"
    summary="Set Up Several Cameras: Result"
    line=
    listed=0
    for _ in $(seq 60); do
        listed=$(driver rows "$title" 2>/dev/null | grep -c .)
        [ "$listed" -ge "$cameras" ] && break
        sleep 0.5
    done
    if [ "$listed" -ge "$cameras" ] && driver click "$title" 1014 >/dev/null &&
        driver wait "$form" 10000 >/dev/null; then
        driver set-address "$form" 1021 "$first"
        driver set-text "$form" 1022 admin
        driver set-text "$form" 1023 secret
        ok_ms=$(driver click-at "$form" 1 | tr -d '\r')
        # The driver's own wait, long enough for the batch.
        gap=$(W timeout 420 wine "$driver_exe" loop-gap "$title" "$summary" 400000 | tr -d '\r')
        until_ms=$(echo "$gap" | sed -n 's/.*until_ms=\([0-9]*\).*/\1/p')
        if [ -n "$ok_ms" ] && [ -n "$until_ms" ]; then
            seconds=$(python3 -c "print(f'{($until_ms - $ok_ms) / 1000:.2f}')")
            line="batch_wine cameras=$cameras seconds=$seconds ${gap% until_ms=*}"
        fi
        driver click "$summary" 1 >/dev/null 2>&1
    fi
    [ -n "$line" ] || { say "no summary (listed $listed of $cameras)"; status=1; }
    driver click "$title" 2 >/dev/null 2>&1
    for _ in $(seq 50); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$tool_pid" 2>/dev/null
    W wineserver -k >/dev/null 2>&1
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
