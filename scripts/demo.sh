#!/usr/bin/env bash
# The demo: the Linux tool and simulated LX-70 cameras on a private test network of network
# namespaces (tests/net/netns.sh), so that the cameras' broadcasts and the tool's replies and
# pings never leave the machine's own namespaces. Needs root. One camera is set up on its own,
# then three more in one batch ("Set Up Several...").
#
#   sudo bash scripts/demo.sh [--headless | --interactive] [--no-build]
#                             [--build-dir DIR] [--out DIR]
#
# With a display that the tool's namespace can reach ($DISPLAY), the tool's real window opens
# and the script prints what to click and type. Without one (or with --headless), the same road
# is walked by a scripted user through the real windows offscreen (tests/demo/demo_driver.cpp),
# once in English and once in Japanese; every window is saved as a PNG. The batch's cameras join
# the network once the single camera's road is done.
#
# Output (default build/demo): en/ and ja/ (scripted) or interactive/, each with the screenshots
# (*.png), the packet log TORVA.LOG, the test page as the camera served it (test_page.html), the
# camera's own log (camera.log), each batch camera's log (batch_camera_MAC.log) and, scripted,
# the driver's log (driver.log) and the batch's summary as Copy puts it on the clipboard
# (batch_summary.txt).
# Exit code 0 when the demo ran through, 1 with a message on stderr otherwise.
set -uo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/linux
out=$top/build/demo
mode=auto
build_first=1

usage() {
    sed -n '6,7p' "$0" | sed 's/^# \{1,3\}//' >&2
    exit 2
}
die() {
    echo "demo.sh: $*" >&2
    exit 1
}
# A path as the user reads it best: relative to the source tree when inside it.
shown() {
    case "$1" in
    "$top"/*) printf '%s' "${1#"$top"/}" ;;
    *) printf '%s' "$1" ;;
    esac
}

while [ $# -gt 0 ]; do
    case "$1" in
    --headless) mode=headless ;;
    --interactive) mode=interactive ;;
    --no-build) build_first=0 ;;
    --build-dir) [ $# -ge 2 ] || usage; build=$(realpath -m "$2"); shift ;;
    --out) [ $# -ge 2 ] || usage; out=$(realpath -m "$2"); shift ;;
    -h | --help) usage ;;
    *) echo "demo.sh: unknown argument $1" >&2; usage ;;
    esac
    shift
done

[ "$(id -u)" -eq 0 ] ||
    die "needs root for the network namespaces, port 67 and the ICMP probe: sudo bash scripts/demo.sh"

# --- Build: the tool, the simulated camera and the scripted user, nothing else ---
if [ "$build_first" = 1 ]; then
    bash "$top/scripts/setup.sh" || die "installing the Debian packages failed (scripts/setup.sh)"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ||
            die "configuring $build failed"
    fi
    echo "demo.sh: building the tool, the simulated camera and the demo driver in $(shown "$build")"
    mkdir -p "$out" || die "cannot create $out"
    if ! cmake --build "$build" -j "$(nproc)" --target torva torva-sim-camera torva-demo-driver \
        >"$out/build.log" 2>&1; then
        tail -n 30 "$out/build.log" >&2
        die "the build failed (the whole log: $(shown "$out")/build.log)"
    fi
fi
tool=$build/platform/qt/torva
camera=$build/tools/torva-sim-camera
driver=$build/tests/demo/torva-demo-driver
for program in "$tool" "$camera" "$driver"; do
    [ -x "$program" ] || die "$program is missing: build first (or leave out --no-build)"
done
for command in ip unshare python3; do
    command -v "$command" >/dev/null || die "$command is missing: run scripts/setup.sh"
done

# --- The private network ---
camera_pids=()
runtime=
cleanup() {
    if [ ${#camera_pids[@]} -gt 0 ]; then kill "${camera_pids[@]}" 2>/dev/null; fi
    torva_netns_down
    if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
}
# shellcheck source=../tests/net/netns.sh
. "$top/tests/net/netns.sh"
torva_netns_up || die "the test network of namespaces could not be built"
trap cleanup EXIT
trap 'echo "demo.sh: interrupted; removing the test network" >&2; exit 130' INT TERM
# A private runtime directory: the tool's single-instance socket never meets a tool that runs
# elsewhere on this machine.
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
# Nothing on the test network goes through a proxy.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

user=admin
password=secret

# start_camera MAC LOG DURATION_S [INTERVAL_MS]: a camera on the camera's side, tagged discovers
# every ~2 s (or INTERVAL_MS), the test page on port 80 once it has its new address. Several
# share the camera's namespace.
start_camera() {
    ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$1" --interface "$TORVA_CAMERA_IF" \
        --user "$user" --password "$password" --interval-ms "${4:-2000}" --http-port 80 \
        --duration-s "$3" >"$2" 2>&1 &
    camera_pids+=("$!")
}
stop_cameras() {
    [ ${#camera_pids[@]} -gt 0 ] || return 0
    kill "${camera_pids[@]}" 2>/dev/null
    wait "${camera_pids[@]}" 2>/dev/null
    camera_pids=()
}
# The batch's cameras discover every second: each costs its interval on top of the pauses.
batch_interval_ms=1000

# given_address MAC LOG: the address the camera reports it was given, if any.
given_address() {
    sed -n "s/^got ack $1 address \([0-9.]*\) .*/\1/p" "$2" | head -n 1
}

# --- Which mode ---
if [ "$mode" != headless ] && [ -n "${DISPLAY:-}" ]; then
    if [ -z "${XAUTHORITY:-}" ] && [ -n "${SUDO_USER:-}" ]; then
        home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
        if [ -n "$home" ] && [ -f "$home/.Xauthority" ]; then export XAUTHORITY=$home/.Xauthority; fi
    fi
    # The namespace changes only the network: a display on a local socket is still reachable
    # through /tmp/.X11-unix, one over TCP (ssh -X) is not.
    if command -v xdotool >/dev/null &&
        torva_in_tool xdotool getdisplaygeometry >/dev/null 2>&1; then
        mode=interactive
    else
        echo "demo.sh: the display $DISPLAY cannot be reached from the tool's namespace;" \
            "walking the road scripted instead" >&2
        [ "$mode" = interactive ] && die "--interactive needs a display on a local socket"
        mode=headless
    fi
else
    [ "$mode" = interactive ] && die "--interactive needs \$DISPLAY"
    mode=headless
fi

new_address=$TORVA_NEW_ADDR
mac=00-0A-1B-2D-3E-4F
# The batch: three cameras from the first address upwards.
batch_first=$TORVA_SUBNET_PREFIX.60
batch_macs=(00-0A-1B-2D-3E-60 00-0A-1B-2D-3E-61 00-0A-1B-2D-3E-62)
summary=()

# --- With a display: the user drives the real window ---
run_interactive() {
    local dir=$out/interactive
    rm -rf "$dir"
    mkdir -p "$dir/bin"
    # A copy of the program, so that its packet log lands in the output folder beside it.
    cp "$tool" "$dir/torva" || die "cannot copy the program into $dir"
    # "Open Test Page" reaches the camera from inside the tool's namespace: keep a copy of the
    # page, then hand the address to the desktop's own opener if there is one.
    local real_opener hand_on="exit 3"
    real_opener=$(command -v xdg-open || true)
    if [ -n "$real_opener" ]; then hand_on="exec '$real_opener' \"\$1\""; fi
    cat >"$dir/bin/xdg-open" <<EOF
#!/bin/sh
python3 -c 'import sys, urllib.request as u
page = u.build_opener(u.ProxyHandler({})).open(sys.argv[1], timeout=5).read()
open(sys.argv[2], "wb").write(page)' "\$1" '$dir/test_page.html' &&
    echo "demo.sh: the test page \$1 was served; a copy is in $dir/test_page.html" >&2
$hand_on
EOF
    chmod +x "$dir/bin/xdg-open"

    start_camera "$mac" "$dir/camera.log" 1800
    local m
    for m in "${batch_macs[@]}"; do
        start_camera "$m" "$dir/batch_camera_$m.log" 1800
    done
    cat <<EOF

TORVA demo: the tool's window opens now, on a private test network with four simulated cameras.
Within a few seconds they appear in the list, each at $TORVA_CAMERA_ADDR:
    $mac, and for the batch ${batch_macs[*]}
  1. Click the row of $mac, then "Setup IP Address...".
  2. New IP Address: $new_address    User Name: $user    Password: $password    then OK.
     The tool pings the address (about 4 s), answers the camera's next request and shows a
     progress window (about 15 s).
  3. The row then shows $new_address. Click it, then "Open Test Page": the camera's test page
     opens in a browser run from the tool's namespace (without one, the tool says that no
     program handles web addresses); a copy is saved to $(shown "$dir")/test_page.html either way.
  4. Then "Set Up Several...": the form lists the three other cameras, all checked.
     First IP Address: $batch_first    User Name: $user    Password: $password    then OK.
     The progress window names each camera in turn (about 20 s each); the summary then lists
     their new addresses, and Copy (or Ctrl+C) puts it on the clipboard as tab-separated lines.
  Exit (or Ctrl-C here) ends the demo and removes the test network; the cameras stop after 30 min.

EOF
    PATH=$dir/bin:$PATH torva_in_tool timeout --foreground 1800 "$dir/torva"
    local status=$?
    stop_cameras
    [ "$status" -eq 0 ] || die "the tool ended with status $status"
    local given
    given=$(given_address "$mac" "$dir/camera.log")
    if [ -n "$given" ]; then
        summary+=("camera $mac  $TORVA_CAMERA_ADDR -> $given")
    else
        summary+=("camera $mac was not given a new address in this run")
    fi
    if [ -s "$dir/test_page.html" ]; then
        summary+=("test page ${given:+http://$given/ }served; a copy is in $(shown "$dir")/test_page.html")
    fi
    local set_up=0
    for m in "${batch_macs[@]}"; do
        given=$(given_address "$m" "$dir/batch_camera_$m.log")
        [ -n "$given" ] || continue
        summary+=("batch: camera $m  $TORVA_CAMERA_ADDR -> $given")
        set_up=$((set_up + 1))
    done
    [ "$set_up" -gt 0 ] ||
        summary+=("batch: none of ${batch_macs[*]} was given a new address in this run")
    summary+=("packet log: $(shown "$dir")/TORVA.LOG")
}

# --- Without a display: the scripted user, once per language ---
# run_scripted LANGUAGE LOCALE FOLDER MAC NEW_ADDRESS BATCH_FIRST BATCH_MAC...
run_scripted() {
    local language=$1 locale=$2 mac=$4 address=$5 first=$6
    local dir=$out/$3
    shift 6
    local macs=("$@") m
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "demo.sh: $language run: camera $mac, new address $address (about 25 s)"
    start_camera "$mac" "$dir/camera.log" 300
    local batch_args=()
    for m in "${macs[@]}"; do batch_args+=(--batch-mac "$m"); done
    (
        cd "$dir" || exit 1
        unset LC_ALL LC_MESSAGES
        export LANG=$locale QT_QPA_PLATFORM=offscreen TORVA_SCREENSHOT_DIR=$dir
        torva_in_tool timeout --foreground 360 "$driver" --mac "$mac" --new-address "$address" \
            --user "$user" --password "$password" --page "$dir/test_page.html" --timeout-s 60 \
            "${batch_args[@]}" --batch-first "$first" --batch-summary "$dir/batch_summary.txt"
    ) >"$dir/driver.log" 2>&1 &
    local driver_pid=$!
    # The batch's cameras join once the single road is done (the driver says so), so that its
    # windows show the one camera. Bounded as the driver is.
    local polls=0
    while [ "$polls" -lt 3600 ] && kill -0 "$driver_pid" 2>/dev/null &&
        ! grep -q '^batch waiting' "$dir/driver.log"; do
        sleep 0.1
        polls=$((polls + 1))
    done
    if grep -q '^batch waiting' "$dir/driver.log"; then
        echo "demo.sh: $language batch: cameras ${macs[*]}, from $first (about 45 s)"
        for m in "${macs[@]}"; do
            start_camera "$m" "$dir/batch_camera_$m.log" 300 "$batch_interval_ms"
        done
    fi
    wait "$driver_pid"
    local status=$?
    stop_cameras
    local problem=
    if [ "$status" -ne 0 ]; then
        problem=$(grep '^failed:' "$dir/driver.log" | head -n 1)
        problem=${problem:-the scripted user ended with status $status}
    elif ! grep -q "got ack $mac address $address" "$dir/camera.log"; then
        problem="the camera did not report its acknowledgement"
    elif ! grep -q "DHCP_OFFER" "$dir/TORVA.LOG" 2>/dev/null ||
        ! grep -q "DHCP_ACK" "$dir/TORVA.LOG"; then
        problem="the packet log $dir/TORVA.LOG lacks the offer or the acknowledgement"
    elif ! grep -q "$mac" "$dir/test_page.html" 2>/dev/null; then
        problem="the test page was not fetched"
    elif [ ! -s "$dir/batch_summary.txt" ]; then
        problem="the batch's summary was not saved"
    fi
    # Each camera of the batch: as the driver saw it, and its own acknowledgement.
    local batch_lines=() line given new
    for m in "${macs[@]}"; do
        [ -z "$problem" ] || break
        line=$(grep "^batch $m [0-9.]* -> [0-9.]*\$" "$dir/driver.log" | head -n 1)
        new=${line##* }
        given=$(given_address "$m" "$dir/batch_camera_$m.log")
        if [ -z "$line" ]; then
            problem="the driver did not report the batch's camera $m"
        elif [ "$given" != "$new" ]; then
            problem="the batch's camera $m reports ${given:-no acknowledgement}, not $new"
        else
            batch_lines+=("${line#batch }")
        fi
    done
    if [ -n "$problem" ]; then
        echo "demo.sh: $language run failed: $problem" >&2
        echo "--- $dir/driver.log (end) ---" >&2
        tail -n 15 "$dir/driver.log" >&2
        echo "--- $dir/camera.log (end) ---" >&2
        tail -n 8 "$dir/camera.log" >&2
        for m in "${macs[@]}"; do
            [ -f "$dir/batch_camera_$m.log" ] || continue
            echo "--- $dir/batch_camera_$m.log (end) ---" >&2
            tail -n 4 "$dir/batch_camera_$m.log" >&2
        done
        exit 1
    fi
    local old
    old=$(sed -n "s/^listed $mac //p" "$dir/driver.log" | head -n 1)
    local pictures batch_pictures
    pictures=$(find "$dir" -name '*.png' ! -name '*batch*' | wc -l)
    batch_pictures=$(find "$dir" -name '*batch*.png' | wc -l)
    summary+=("$(printf '%-9s' "$language:") camera $mac  ${old:-?} -> $address, test page http://$address/ served")
    summary+=("          $pictures screenshots (PNG), the packet log TORVA.LOG and the page in $(shown "$dir")/")
    summary+=("          batch of ${#macs[@]} from $first: $(sed -n 's/^batch counts //p' "$dir/driver.log")")
    for line in "${batch_lines[@]}"; do summary+=("            camera $line"); done
    summary+=("          $batch_pictures screenshots of the batch (*batch*.png), its summary batch_summary.txt")
}

if [ "$mode" = interactive ]; then
    run_interactive
    mode_text="interactive"
else
    run_scripted English C.UTF-8 en "$mac" "$new_address" "$batch_first" "${batch_macs[@]}"
    # Other cameras for the Japanese run: the first ones keep the addresses they were given.
    run_scripted Japanese ja_JP.UTF-8 ja 00-0A-1B-2D-3E-50 "${TORVA_SUBNET_PREFIX}.51" \
        "${TORVA_SUBNET_PREFIX}.70" 00-0A-1B-2D-3E-70 00-0A-1B-2D-3E-71 00-0A-1B-2D-3E-72
    mode_text="scripted through the real windows offscreen"
fi

echo
echo "TORVA demo done ($mode_text), on the private test network $TORVA_SUBNET_PREFIX.0/24"
echo "(namespaces $TORVA_NS_ID-*, removed now):"
for line in "${summary[@]}"; do echo "  $line"; done
exit 0
