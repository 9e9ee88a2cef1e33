#!/bin/bash
# One camera's whole road, from OK on the setup form to the camera's DHCPACK, on one front end:
# the Qt tool (offscreen) or TORVA.EXE under Wine and Xvfb. A simulated camera that asks every
# 3 s (or every $TORVA_ACK_INTERVAL_MS) runs in a test network of its own (tests/net/netns.sh); each run starts the tool and a
# fresh camera, and presses OK at another point of the camera's interval. Prints one line:
#   ok_to_ack label=L runs=N of=RUNS interval_ms=I min_s= median_s= max_s=
#             ok_to_offer_s= request_to_ack_s=
# (medians of the last two: the probe with the wait for the camera's next DISCOVER, and the
# offer's pauses with the answer to the request, as the camera heard them).
# Called by bench/run.sh; needs root.
#   bash bench/ok_to_ack.sh qt TORVA_BENCH_QT SIM_CAMERA RUNS
#   bash bench/ok_to_ack.sh wine TORVA.EXE SIM_CAMERA RUNS DRIVER_EXE
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
front=$1 program=$2 camera=$3 runs=$4
driver_exe=${5:-}
interval_ms=${TORVA_ACK_INTERVAL_MS:-3000}
needed="ip python3"
[ "$front" = wine ] && needed="$needed wine Xvfb"
for tool in $needed; do
    command -v "$tool" >/dev/null 2>&1 || { echo "ok_to_ack.sh: needs $tool" >&2; exit 77; }
done

say() { echo "ok_to_ack.sh: $*" >&2; }
if [ "$front" = wine ]; then
    # The test network, the display, the work folder and the prefix as the Wine tests make them.
    # shellcheck source=../tests/wine/wine_env.sh
    . "$root/tests/wine/wine_env.sh"
    exe=$program
    wine_up "torva-ba-$$" /tmp/torva-bench-ack.XXXXXX wine_down
    wine_display 141 190 1024x768
    wine_locales "$work/locale"
    wine_prefix 1024x768 2>/dev/null
else
    # shellcheck source=../tests/net/netns.sh
    . "$root/tests/net/netns.sh"
    work=$(mktemp -d /tmp/torva-bench-ack.XXXXXX)
    torva_netns_up "torva-ba-$$" || exit 1
    export QT_QPA_PLATFORM=offscreen
    # A private runtime directory: other instances of the tool on this machine are not "running".
    XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    trap 'torva_netns_down; rm -rf "$work"' EXIT
fi

# Each line the camera prints, behind the Unix time at which it came.
stamp() { while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done; }
# The camera's time of `event` ("sent request", "got ack") in its log.
time_of() { awk -v e="$2" 'index($0, e) { print $1; exit }' "$1"; }

results=$work/results.txt
: >"$results"
for run in $(seq "$runs"); do
    mac=$(printf '02-4C-58-00-0A-%02X' "$run")
    new=$TORVA_SUBNET_PREFIX.$((50 + run))
    # Spread over the interval: the press falls after the camera's DISCOVER by this much.
    delay=$(((run - 1) * interval_ms / runs))
    log=$work/camera_$run.log
    ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$mac" --interface "$TORVA_CAMERA_IF" \
        --user admin --password secret --interval-ms $interval_ms --duration-s 90 \
        --http-port 8080 2>/dev/null | stamp >"$log" &
    camera_pid=$!
    if [ "$front" = wine ]; then
        (cd "$app" && W timeout 120 wine TORVA.EXE >/dev/null 2>&1) &
        tool_pid=$!
        title=$(python3 "$root/tests/wine/string_text.py" 102 en)
        form="Setup IP Address"
        ok_ms=
        if driver wait-row "$title" "$mac" "$TORVA_CAMERA_ADDR" 30000 >/dev/null &&
            driver select "$title" 0 && driver click "$title" 1013 >/dev/null &&
            driver wait "$form" 10000 >/dev/null; then
            driver set-address "$form" 1016 "$new"
            driver set-text "$form" 1018 admin
            driver set-text "$form" 1019 secret
            sleep "$(printf '0.%03d' "$delay")"
            ok_ms=$(driver click-at "$form" 1 | tr -d '\r')
        fi
        for _ in $(seq 600); do grep -q "got ack" "$log" && break; sleep 0.1; done
        driver click "$title" 2 >/dev/null 2>&1
    else
        torva_in_tool "$program" --ok-to-ack "$mac" "$new" "$delay" >"$work/tool_$run.txt" \
            2>/dev/null &
        tool_pid=$!
        for _ in $(seq 600); do grep -q "got ack" "$log" && break; sleep 0.1; done
        ok_ms=$(sed -n 's/^ok_at_ms=//p' "$work/tool_$run.txt")
    fi
    for _ in $(seq 50); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
    # The camera runs on in its namespace behind the stamping loop: its processes by their ids.
    for pid in $(ip netns pids "$TORVA_NS_CAMERA"); do kill "$pid" 2>/dev/null; done
    kill "$tool_pid" 2>/dev/null
    wait "$tool_pid" "$camera_pid" 2>/dev/null
    ack=$(time_of "$log" "got ack $mac")
    request=$(time_of "$log" "sent request $mac")
    offer=$(time_of "$log" "heard offer $mac")
    if [ -z "$ok_ms" ] || [ -z "$ack" ] || [ -z "$request" ] || [ -z "$offer" ]; then
        say "run $run: no acknowledgement (OK at '${ok_ms}')"
        continue
    fi
    python3 -c "print(f'{$ack - $ok_ms / 1000:.3f} {$ack - $request:.3f} {$offer - $ok_ms / 1000:.3f}')" \
        >>"$results"
    say "run $run: OK $delay ms after the camera was listed; OK to ACK, REQUEST to ACK, OK to OFFER: $(tail -1 "$results")"
done
[ "$front" = wine ] && W wineserver -k >/dev/null 2>&1

python3 - "$results" "$front" "$runs" "$interval_ms" <<'EOF'
import statistics, sys
path, front, runs, interval = sys.argv[1:5]
rows = [tuple(map(float, line.split())) for line in open(path) if line.strip()]
if not rows:
    sys.exit("ok_to_ack.sh: no run ended with an acknowledgement")
oks = sorted(r[0] for r in rows)
requests = sorted(r[1] for r in rows)
offers = sorted(r[2] for r in rows)
print(f"ok_to_ack label={front} runs={len(rows)} of={runs} interval_ms={interval} "
      f"min_s={oks[0]:.2f} median_s={statistics.median(oks):.2f} max_s={oks[-1]:.2f} "
      f"ok_to_offer_s={statistics.median(offers):.2f} "
      f"request_to_ack_s={statistics.median(requests):.2f}")
EOF
