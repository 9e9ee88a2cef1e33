#!/usr/bin/env bash
# TORVA.EXE under Wine and Xvfb, in a throw-away test network (tests/net/netns.sh): its
# resources in both languages, the start, the hint while nothing is heard, the single-instance
# rule, the port already in use, a simulated camera in the list, whole provisionings in English
# and in Japanese, the console program torva-cli.exe (list, provision, an address in use, the
# password file's rights, hostile files), and batches of several cameras (the form, its refusals, a run with a
# failure and a skip, Stop, Escape and the summary's copy). The PC has two cards: the office card,
# listed first and carrying the default route, and the camera's card with no route beyond its
# subnet; a camera on each is answered on its own card.
# Screenshots of every window go to $TORVA_WINE_SCREENS (default build/win32/wine-screens).
#
#   tests/wine/run.sh          needs root (network namespaces), wine, Xvfb, ImageMagick
# Prints one line per check and "N passed, M failed"; exit code 0 when none failed.
set -u
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
build=${TORVA_WIN32_BUILD:-$top/build/win32}
linux_build=${TORVA_WINE_LINUX_BUILD:-$top/build/wine-linux}
screens=${TORVA_WINE_SCREENS:-$build/wine-screens}
# How long a check waits for a box the program is to show: the wait ends when it appears, and a
# machine loaded by the other suites has taken more than 10 s for one.
box_wait=30000

runner_need_root 'SKIP: the Wine tests need root (network namespaces, port 67)'
runner_need_tools 'SKIP: the Wine tests need %s' wine Xvfb import ip

# shellcheck source=../check.sh
. "$top/tests/check.sh"
# shellcheck source=wine_env.sh
. "$top/tests/wine/wine_env.sh"

# --- Build what the run needs: TORVA.EXE with the test programs, and the simulated camera ---
wine_build
camera=${TORVA_SIM_CAMERA:-}
if [ -z "$camera" ]; then
    if [ ! -f "$linux_build/build.ninja" ]; then
        cmake -S "$top" -B "$linux_build" -G Ninja -DTORVA_BUILD_QT=OFF -DTORVA_BUILD_TESTS=OFF \
            >/dev/null || exit 1
    fi
    cmake --build "$linux_build" --target torva-sim-camera >/dev/null || exit 1
    camera=$linux_build/tools/torva-sim-camera
fi
exe=$build/platform/win32/TORVA.EXE
driver_exe=$build/tests/wine/torva_driver.exe
checker_exe=$build/tests/wine/torva_check_resources.exe
probe_exe=$build/tests/wine/torva_probe_check.exe
layout_exe=$build/tests/wine/torva_check_release.exe
mkdir -p "$screens"

# --- The test network, the display and the Wine prefix, all removed on exit ---
wine_locales "$build/wine-locale"
TORVA_NETNS_LINKS=2 wine_up "torva-wine-$$" /tmp/torva-wine.XXXXXX wine_down
wine_display 91 140 1024x768
shot() { import -display "$display" -window root "$screens/$1.png" 2>/dev/null; }
# Every control of the main window inside it and every text fitting, the hint's among them, in
# the language's dialog font at 96 DPI.
hint_fits() {  # lang title
    local font="MS Sans Serif" points=8
    [ "$1" = ja ] && font="MS UI Gothic" points=10
    if W timeout 60 wine "$layout_exe" layout "$2" "$font" "$points" >"$work/hint_$1.txt" 2>&1; then
        pass "$1: the hint fits its place, beside Exit and under the rule"
    else
        fail "$1: the hint fits its place, beside Exit and under the rule" \
            "$(grep -E '^(outside|clipped|overlap|check)' "$work/hint_$1.txt" | tr -d '\r' | tr '\n' ' ')"
    fi
}

# The window titled `title` alone, cut from the screen.
window_shot() {  # title name
    local x y w h
    read -r x y w h <<<"$(driver window-rect "$1" | tr -d '\r')"
    import -display "$display" -window root -crop "${w:-0}x${h:-0}+${x:-0}+${y:-0}" +repage \
        "$screens/$2.png" 2>/dev/null
}
wine_prefix 1024x768

# The table's text of string `id` in `lang` (en or ja), line breaks as they are shown.
text_of() {
    printf '%b' "$(python3 "$top/tests/wine/string_text.py" "$1" "$2")"
}

expect_text() {  # name expected command...
    local name=$1 expected=$2
    shift 2
    local got
    got=$("$@" 2>/dev/null | tr -d '\r')
    if [ "$got" = "$expected" ]; then pass "$name"; else fail "$name" "got \"$got\", want \"$expected\""; fi
}

# Waits for the background program `pid` to end within `seconds`; its exit code in $ended_rc.
wait_end() {
    local pid=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            ended_rc=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# TORVA.EXE must end with 0 within 20 s; it is killed when it does not.
expect_end() {  # name
    if wait_end "$torva_pid" 20 && [ "$ended_rc" -eq 0 ]; then
        pass "$1"
    else
        fail "$1" "${ended_rc:-still running}"
        kill "$torva_pid" 2>/dev/null
    fi
}

start_torva() {
    (cd "$app" && W timeout 300 wine TORVA.EXE >/dev/null 2>&1) &
    torva_pid=$!
}

# $camera_extra: more options of the simulated camera, for the next camera started.
camera_extra=
start_camera() {  # mac log [namespace interface]: the camera's own, unless told otherwise
    # shellcheck disable=SC2086  # the extra options are words
    ip netns exec "${3:-$TORVA_NS_CAMERA}" "$camera" --mac "$1" --interface "${4:-$TORVA_CAMERA_IF}" \
        --user admin --password secret --interval-ms 1000 --duration-s 150 --http-port 8080 \
        $camera_extra >"$2" 2>&1 &
    camera_pid=$!
}

# The list's row of `mac` (0 first), as the driver reads the rows in order.
row_of() {  # title mac
    driver rows "$1" | tr -d '\r' | awk -F '\t' -v mac="$2" '$1 == mac { print NR - 1; exit }'
}

# --- Resources ---
if W timeout 60 wine "$checker_exe" "$app/TORVA.EXE" en >"$work/check_en.txt" 2>&1; then
    pass "English resources match the tables"
else
    fail "English resources match the tables" "$(grep -m5 FAIL "$work/check_en.txt" | tr '\n' ' ')"
fi
ui_lang=ja_JP.UTF-8
if W timeout 60 wine "$checker_exe" "$app/TORVA.EXE" ja >"$work/check_ja.txt" 2>&1; then
    pass "Japanese resources are loaded under a Japanese locale"
else
    fail "Japanese resources are loaded under a Japanese locale" \
        "$(grep -m5 FAIL "$work/check_ja.txt" | tr '\n' ' ')"
fi
ui_lang=C.UTF-8

# --- The boxes that no run here reaches, as TORVA.EXE fills them in ---
# The test page's box for a camera no card reaches (the netsh command on a line of its own) and
# the log's box with the system's reason, shown through the same MessageBoxA with the text in
# the language's code page, for their screenshots.
box_shot() {  # name icon text
    W timeout 60 wine "$probe_exe" show-box "$2" "$3" >/dev/null 2>&1 &
    local shower=$!
    expect_text "$1: the box shows its text whole" "$3" driver box 15000
    shot "$1"
    driver box-ok
    wait "$shower"
}
netsh_add=$(W timeout 60 wine "$probe_exe" add-address "Ethernet 2" 2>/dev/null | tr -d '\r')
expect_text "the card's command is netsh's, its two lines joined by ^" \
    "$(printf 'netsh interface ipv4 add address ^\n"Ethernet 2" 192.168.77.254 255.255.255.0')" \
    echo "$netsh_add"
for lang in en ja; do
    [ "$lang" = ja ] && ui_lang=ja_JP.UTF-8
    # shellcheck disable=SC2059  # the table's text is the format
    box_shot "page_out_of_reach_$lang" warning "$(printf "$(text_of 4061 "$lang")" \
        192.168.77.50 "Ethernet 2" 192.168.77.254 "$netsh_add")"
    # shellcheck disable=SC2059
    box_shot "log_unwritable_$lang" warning "$(printf "$(text_of 5001 "$lang")" \
        "$(text_of 5004 "$lang")" 'C:\TORVA\TORVA.LOG')"
    ui_lang=C.UTF-8
done

# --- The wake timer, the wait that serves the events, and the batch's live window ---
# TORVA_LIVE_CHECK.EXE is the program with a check inside (tests/wine/torva_live_check.cpp):
# its lines are passed on, and the live window with twelve rows is shot while it waits.
live_exe=$build/platform/win32/TORVA_LIVE_CHECK.EXE
cp "$live_exe" "$app/TORVA_LIVE_CHECK.EXE"
for lang in en ja; do
    [ "$lang" = ja ] && ui_lang=ja_JP.UTF-8
    rm -f "$app/torva_live_check.txt" "$app/live_shot_done"
    (cd "$app" && W timeout 120 wine TORVA_LIVE_CHECK.EXE >/dev/null 2>&1) &
    live_pid=$!
    for _ in $(seq 600); do
        grep -q '^ready' "$app/torva_live_check.txt" 2>/dev/null && break
        kill -0 "$live_pid" 2>/dev/null || break
        sleep 0.1
    done
    read -r _ lx ly lw lh <<<"$(grep '^ready' "$app/torva_live_check.txt" 2>/dev/null)"
    if [ -n "${lw:-}" ]; then
        sleep 0.5
        import -display "$display" -window root -crop "${lw}x${lh}+${lx}+${ly}" +repage \
            "$screens/batch_live_$lang.png" 2>/dev/null
    fi
    touch "$app/live_shot_done"
    if wait_end "$live_pid" 30; then
        pass "live $lang: the program with the check ends by the quit"
    else
        fail "live $lang: the program with the check ends by the quit"
        kill "$live_pid" 2>/dev/null
    fi
    while IFS= read -r line; do
        case $line in
            "pass "*) pass "live $lang: ${line#pass }" ;;
            "fail "*) fail "live $lang: ${line#fail }" ;;
        esac
    done < <(tr -d '\r' <"$app/torva_live_check.txt" 2>/dev/null)
    if grep -q '^end' "$app/torva_live_check.txt" 2>/dev/null; then
        pass "live $lang: every check of the live window ran"
    else
        fail "live $lang: every check of the live window ran"
    fi
    ui_lang=C.UTF-8
done

# One provisioning from the list to the new address, with screenshots named after `lang`
# (and `tag`). The camera runs in namespace `ns` on `link`, listed as `listed`; its offer must
# name `server`, the PC's address on that card.
provision() {  # lang mac new_address [tag ns link listed server]
    local lang=$1 mac=$2 new=$3 tag=${4:-$1}
    local ns=${5:-$TORVA_NS_CAMERA} link=${6:-$TORVA_CAMERA_IF}
    local listed=${7:-$TORVA_CAMERA_ADDR} server=${8:-$TORVA_TOOL_ADDR}
    local title setup_title row
    title=$(text_of 102 "$lang")
    if [ "$lang" = ja ]; then setup_title="IPアドレス設定"; else setup_title="Setup IP Address"; fi

    start_camera "$mac" "$work/camera_$tag.log" "$ns" "$link"
    if driver wait-row "$title" "$mac" "$listed" 20000 >"$work/rows.txt"; then
        pass "$tag: the camera is listed with its address"
    else
        fail "$tag: the camera is listed with its address" "$(tr '\n' ' ' <"$work/rows.txt")"
        return
    fi
    row=$(row_of "$title" "$mac")
    # The list draws new rows together, at most 50 ms after the first: by now the row's MAC
    # text is on the screen.
    sleep 0.3
    shot "row_drawn_$tag"
    read -r rx ry rw rh <<<"$(driver row-rect "$title" "$row" | tr -d '\r')"
    ink=$(convert "$screens/row_drawn_$tag.png" -crop "${rw:-0}x${rh:-0}+${rx:-0}+${ry:-0}" +repage \
        -colorspace Gray -threshold 50% -format '%[fx:round(w*h*(1-mean))]' info: 2>/dev/null)
    if [ "${ink:-0}" -ge 30 ]; then
        pass "$tag: the new row is drawn on the screen"
    else
        fail "$tag: the new row is drawn on the screen" "${ink:-no} dark pixels in ${rw}x$rh+$rx+$ry"
    fi
    driver select "$title" "$row"
    expect_text "$tag: choosing the row enables Setup IP Address" 1 driver enabled "$title" 1013
    expect_text "$tag: and Open Test Page" 1 driver enabled "$title" 1012
    shot "main_with_camera_$tag"
    if ! driver click "$title" 1013 >/dev/null || ! driver wait "$setup_title" 10000 >/dev/null; then
        fail "$tag: the setup form opens"
        return
    fi
    pass "$tag: the setup form opens"
    expect_text "$tag: the form shows the MAC address" "$mac" driver text "$setup_title" 1017
    expect_text "$tag: the main window is disabled meanwhile" 0 driver enabled "$title"
    expect_text "$tag: OK waits for the inputs" 0 driver enabled "$setup_title" 1
    if [ "$tag" = en ]; then
        # An address that a host already answers for is refused; the form stays open.
        driver set-address "$setup_title" 1016 "$TORVA_HOST_ADDR"
        driver set-text "$setup_title" 1018 admin
        driver set-text "$setup_title" 1019 secret
        driver click "$setup_title" 1 >/dev/null
        expect_text "en: an address in use is refused" \
            "$(text_of 2000 en | sed "s/%s/$TORVA_HOST_ADDR/")" driver box 15000
        driver box-ok
        expect_text "en: the form stays open after the refusal" 1 driver count "$setup_title"
        # A host that ignores echo but answers ARP is refused all the same.
        driver set-address "$setup_title" 1016 "$TORVA_QUIET_HOST_ADDR"
        driver click "$setup_title" 1 >/dev/null
        expect_text "en: an address held by a host that ignores echo is refused" \
            "$(text_of 2000 en | sed "s/%s/$TORVA_QUIET_HOST_ADDR/")" driver box 15000
        driver box-ok
    fi
    driver set-address "$setup_title" 1016 "$new"
    driver set-text "$setup_title" 1018 admin
    driver set-text "$setup_title" 1019 secret
    expect_text "$tag: OK is enabled once all is given" 1 driver enabled "$setup_title" 1
    shot "setup_form_$tag"
    driver click "$setup_title" 1 >/dev/null
    expect_text "$tag: the probing window shows its label at 0,0 of the form" \
        "0 0 $(text_of 1002 "$lang")" driver progress "$setup_title" 5000
    shot "probing_$tag"
    if driver progress "$title" 15000 >"$work/progress.txt"; then
        case $(head -c 4 "$work/progress.txt") in
        "0 0 ") pass "$tag: the progress window opens at 0,0 of the main window" ;;
        *) fail "$tag: the progress window opens at 0,0 of the main window" "$(cat "$work/progress.txt")" ;;
        esac
    else
        fail "$tag: the progress window opens" "$(cat "$work/progress.txt")"
    fi
    shot "progress_$tag"
    # The label changes during the pauses after the offer; each text is painted at once.
    sleep 2
    shot "progress_offer_$tag"
    # The row shows the new address, then whether the camera answers there after it.
    local shown= _
    for _ in $(seq 400); do
        driver rows "$title" | tr -d '\r' >"$work/rows.txt"
        shown=$(awk -F '\t' -v mac="$mac" -v new="$new" \
            '$1 == mac && ($2 == new || index($2, new " (") == 1) { print $2; exit }' "$work/rows.txt")
        [ -n "$shown" ] && break
        sleep 0.1
    done
    if [ -n "$shown" ]; then
        pass "$tag: after the acknowledgement the list shows the new address"
    else
        fail "$tag: after the acknowledgement the list shows the new address" \
            "$(tr '\n' ' ' <"$work/rows.txt")"
    fi
    # The progress window's last line tells the camera's answer at its new address for a moment
    # (after up to 60 s of asking) before it closes and the main window is enabled again.
    for _ in $(seq 700); do
        [ "$(driver enabled "$title" 2>/dev/null | tr -d '\r')" = 1 ] && break
        sleep 0.1
    done
    if grep -q "heard offer $mac yiaddr $new server $server\$" "$work/camera_$tag.log"; then
        pass "$tag: the offer names the PC's address on the camera's card ($server)"
    else
        fail "$tag: the offer names the PC's address on the camera's card ($server)" \
            "$(grep 'heard offer' "$work/camera_$tag.log" | tr '\n' ' ')"
    fi
    if grep -q "got ack $mac address $new" "$work/camera_$tag.log"; then
        pass "$tag: the camera took the new address"
    else
        fail "$tag: the camera took the new address" "$(tail -3 "$work/camera_$tag.log" | tr '\n' ' ')"
    fi
    expect_text "$tag: the main window is enabled again" 1 driver enabled "$title"
    shot "main_after_$tag"

    # The same device a second time in this run is refused. The row is looked up until the
    # driver answers (a loaded machine has seen one read of the rows come back empty), and the
    # refusal is waited for only after a click that reached the button.
    local again= tries
    for tries in 1 2 3; do
        again=$(row_of "$title" "$mac")
        [ -n "$again" ] && break
        sleep 1
    done
    if [ -z "$again" ] || ! driver select "$title" "$again" ||
        ! driver click "$title" 1013 >"$work/click.txt" 2>&1; then
        fail "$tag: a device changed in this run is refused" \
            "row '${again}' of $mac, click: $(tr '\n' ' ' <"$work/click.txt" 2>/dev/null)"
    else
        expect_text "$tag: a device changed in this run is refused" "$(text_of 3002 "$lang")" \
            driver box "$box_wait"
        if [ "$(driver count "$setup_title")" != 0 ]; then
            say "  the setup form opened instead (row $again of: $(driver rows "$title" | tr '\r\n' '  '))"
            driver post-key "$setup_title" esc >/dev/null 2>&1
        fi
    fi
    driver box-ok
    kill "$camera_pid" 2>/dev/null
    wait "$camera_pid" 2>/dev/null
}

# --- English: start, second instance, a camera, the provisioning, the exit ---
title_en=$(text_of 102 en)
start_torva
if driver wait "$title_en" 30000 >/dev/null; then
    pass "en: the main window appears with its title"
    expect_text "en: Setup IP Address button" "Setup IP Address..." driver text "$title_en" 1013
    expect_text "en: Open Test Page button" "Open Test Page" driver text "$title_en" 1012
    expect_text "en: Exit button" "Exit" driver text "$title_en" 2
    expect_text "en: both buttons start disabled" 0 driver enabled "$title_en" 1013
    shot main_en
    # Nothing reaches port 67 until the first camera starts: after 20 s the hint tells why.
    expect_text "en: no hint at the start" "" driver text "$title_en" 1015
    expect_text "en: with nothing heard for 20 s, the hint beneath the list" \
        "$(text_of 4021 en)" driver wait-text "$title_en" 1015 30000
    window_shot "$title_en" main_hint_en
    hint_fits en "$title_en"

    (cd "$app" && W timeout 30 wine TORVA.EXE >/dev/null 2>&1)
    rc=$?
    if [ $rc -eq 0 ]; then pass "en: a second start ends with 0"; else fail "en: a second start ends with 0" "exit code $rc"; fi
    expect_text "en: one main window is left" 1 driver count "$title_en"

    provision en 00-0A-1B-2D-3E-4F "$TORVA_NEW_ADDR"
    expect_text "en: the first datagram took the hint away" "" driver text "$title_en" 1015
    # A camera on the office card, set up afterwards, is told that card's address.
    provision en 00-0A-1B-2D-3E-60 192.168.78.50 office "$TORVA_NS_OFFICE" "$TORVA_OFFICE_IF" \
        "$TORVA_OFFICE_ADDR" "$TORVA_TOOL_WAN_ADDR"
    # A camera on the camera's card that sends its request to the office card's address: the
    # request arrives on the camera's card, and the acknowledgement must leave by that card,
    # where the camera hears it, not by the card whose address the request was sent to.
    ip -n "$TORVA_NS_CAMERA" route add "$TORVA_TOOL_WAN_ADDR/32" via "$TORVA_TOOL_ADDR"
    camera_extra="--request-to $TORVA_TOOL_WAN_ADDR"
    provision en 00-0A-1B-2D-3E-61 "${TORVA_SUBNET_PREFIX}.52" unicast
    camera_extra=
    if grep -q "got ack 00-0A-1B-2D-3E-61" "$work/camera_unicast.log"; then
        pass "unicast: the acknowledgement reached the camera on its own card"
    else
        fail "unicast: the acknowledgement reached the camera on its own card" \
            "$(tail -3 "$work/camera_unicast.log" | tr '\n' ' ')"
    fi
    ip -n "$TORVA_NS_CAMERA" route del "$TORVA_TOOL_WAN_ADDR/32" via "$TORVA_TOOL_ADDR"

    if [ -s "$app/TORVA.LOG" ]; then pass "en: the packet log is written beside the program"; else fail "en: the packet log is written beside the program"; fi
    if grep -q secret "$app/TORVA.LOG" 2>/dev/null; then fail "en: the password stays out of the log"; else pass "en: the password stays out of the log"; fi

    driver click "$title_en" 2 >/dev/null
    expect_end "en: Exit ends the program with 0"
else
    fail "en: the main window appears with its title"
    kill "$torva_pid" 2>/dev/null
fi

# --- torva-cli.exe: the command line as a Windows console program ---
cp "$build/platform/win32/torva-cli.exe" "$app/torva-cli.exe"
printf 'secret\n' >"$app/password"
chmod 600 "$app/password"
# Runs torva-cli.exe beside TORVA.EXE; its exit code, stdout and stderr in $cli_rc, $cli_out and
# $cli_err. Standard input is the caller's.
cli() {
    (cd "$app" && W timeout 120 wine torva-cli.exe "$@" >"$work/cli_out.txt" 2>"$work/cli_err.txt")
    cli_rc=$?
    cli_out=$(tr -d '\r' <"$work/cli_out.txt")
    cli_err=$(tr -d '\r' <"$work/cli_err.txt")
}
expect_cli() {  # name rc stdout
    if [ "$cli_rc" -eq "$2" ] && [ "$cli_out" = "$3" ]; then
        pass "$1"
    else
        fail "$1" "exit $cli_rc, stdout [$cli_out], stderr [$(tail -n 2 <<<"$cli_err" | tr '\n' ' ')]"
    fi
}
tab=$'\t'
# -h is --help; every line of it fits 80 columns in both languages. Its text is the ANSI code
# page's, whose Japanese characters take two bytes as they take two columns: bytes count.
for ui_lang in C.UTF-8 ja_JP.UTF-8; do
    cli -h </dev/null
    widest=$(printf '%s\n' "$cli_out" | LC_ALL=C awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }')
    first=$(printf '%s\n' "$cli_out" | head -n 1)
    if [ "$cli_rc" -eq 0 ] && [ "$widest" -le 80 ] && [ "$(wc -l <<<"$cli_out")" -gt 30 ]; then
        pass "cli -h ($ui_lang): the help, every line within 80 columns ($widest)"
    else
        fail "cli -h ($ui_lang): the help, every line within 80 columns" "exit $cli_rc, widest $widest: [$first]"
    fi
done
if iconv -f CP932 -t UTF-8 <<<"$first" | grep -q '^使い方: torva-cli list'; then
    pass "cli -h under a Japanese locale: in Japanese"
else
    fail "cli -h under a Japanese locale: in Japanese" "[$first]"
fi
ui_lang=C.UTF-8
start_camera 00-0A-1B-2D-3E-70 "$work/camera_cli.log"
cli list --seconds 4 --quiet </dev/null
expect_cli "cli: list prints the camera once, then ends with 0" 0 \
    "00-0A-1B-2D-3E-70$tab$TORVA_CAMERA_ADDR"
cli provision --mac 00-0A-1B-2D-3E-70 --address "$TORVA_SUBNET_PREFIX.54" --user admin \
    --password-stdin <"$app/password"
expect_cli "cli: provision with the password on standard input: its line, exit 0" 0 \
    "00-0A-1B-2D-3E-70$tab$TORVA_CAMERA_ADDR$tab$TORVA_SUBNET_PREFIX.54${tab}arp"
if grep -q "got ack 00-0A-1B-2D-3E-70 address $TORVA_SUBNET_PREFIX.54" "$work/camera_cli.log"; then
    pass "cli: the camera took its address"
else
    fail "cli: the camera took its address" "$(tail -n 3 "$work/camera_cli.log" | tr '\n' ' ')"
fi
if grep -q "offered $TORVA_SUBNET_PREFIX.54" <<<"$cli_err"; then
    pass "cli: the steps on standard error"
else
    fail "cli: the steps on standard error" "$(tr '\n' ' ' <<<"$cli_err")"
fi
kill "$camera_pid" 2>/dev/null
wait "$camera_pid" 2>/dev/null
start_camera 00-0A-1B-2D-3E-71 "$work/camera_cli_in_use.log"
cli provision --mac 00-0A-1B-2D-3E-71 --address "$TORVA_HOST_ADDR" --user admin \
    --password-file password </dev/null
expect_cli "cli: an address in use, the password from a file of the user's alone: exit 4" 4 \
    "00-0A-1B-2D-3E-71$tab$TORVA_CAMERA_ADDR${tab}in-use"
kill "$camera_pid" 2>/dev/null
wait "$camera_pid" 2>/dev/null
chmod 644 "$app/password"
cli provision --mac 00-0A-1B-2D-3E-71 --address "$TORVA_SUBNET_PREFIX.55" --user admin \
    --password-file password </dev/null
if [ "$cli_rc" -eq 2 ] && grep -q "others may read it" <<<"$cli_err"; then
    pass "cli: a password file that others may read is refused with exit 2"
else
    fail "cli: a password file that others may read is refused with exit 2" \
        "exit $cli_rc, stderr [$cli_err]"
fi
cli provision --mac 00-0A-1B-2D-3E-71 --address "$TORVA_SUBNET_PREFIX.55" --user admin </dev/null
if [ "$cli_rc" -eq 2 ] && grep -q "password-stdin" <<<"$cli_err"; then
    pass "cli: without a console to ask and without a password: exit 2 at once"
else
    fail "cli: without a console to ask and without a password: exit 2 at once" \
        "exit $cli_rc, stderr [$cli_err]"
fi
# The readers of torva-cli.exe against hostile files, each refused at once with exit 2: a NUL in
# the password file, an endless stream of NULs on standard input, the device NUL as the report,
# a plan whose lines end in a CR alone (read line by line: its third line is named).
expect_cli_refused() {  # name message
    if [ "$cli_rc" -eq 2 ] && grep -qF -- "$2" <<<"$cli_err"; then
        pass "$1"
    else
        fail "$1" "exit $cli_rc, stderr [$(tail -n 2 <<<"$cli_err" | tr '\n' ' ')]"
    fi
}
printf 'ab\0cd\n' >"$app/nul-password"
chmod 600 "$app/nul-password" "$app/password"
printf '00-0A-1B-2D-3E-72,%s.56\n' "$TORVA_SUBNET_PREFIX" >"$app/one.csv"
cli provision --plan one.csv --user admin --password-file nul-password </dev/null
expect_cli_refused "cli: a NUL byte in the password file is refused" "it holds a NUL byte"
cli provision --plan one.csv --user admin --password-stdin </dev/zero
expect_cli_refused "cli: --password-stdin from /dev/zero ends at once" \
    "from standard input: it holds a NUL byte"
cli provision --plan one.csv --user admin --password-file password --report NUL </dev/null
expect_cli_refused "cli: the device NUL as the report is refused" "cannot write the report NUL"
printf 'mac\r00-0A-1B-2D-3E-72,%s.56\r00-0A-1B-2D-3E-XX,%s.57\r' "$TORVA_SUBNET_PREFIX" \
    "$TORVA_SUBNET_PREFIX" >"$app/cr.csv"
cli provision --plan cr.csv --user admin --password-file password </dev/null
expect_cli_refused "cli: a plan with CR-only line ends is read line by line" "cr.csv:3: bad MAC"

# --- The port already held by another program ---
ip netns exec "$TORVA_NS_TOOL" python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 67))
time.sleep(60)' &
holder=$!
sleep 0.5
start_torva
expect_text "en: with port 67 held the port message is shown" "$(text_of 2008 en)" driver box 30000
shot port_in_use_en
driver box-ok
# The box after it, once the first has gone (the press is posted). Wine's UDP table knows the
# owners of Wine's own processes only: a Linux program's socket is listed with process id 0,
# whose holder cannot be seen.
next_box() {  # the text of the box before
    local text
    for _ in $(seq 50); do
        text=$(driver box 2000 2>/dev/null | tr -d '\r')
        if [ -n "$text" ] && [ "$text" != "$1" ]; then printf '%s' "$text"; return; fi
        sleep 0.2
    done
}
# The port's own lines of netstat, which needs no administrator.
netstat_67='netstat -ano -p udp | findstr /C:":67 "'
unseen=$(text_of 4003 en)
expect_text "en: then the holder outside Wine is told unseen, with the command that shows it" \
    "${unseen/\%s/$netstat_67}" next_box "$(text_of 2008 en)"
shot port_cause_unseen_en
driver box-ok
expect_end "en: and the program ends"
# The same two boxes in Japanese.
ui_lang=ja_JP.UTF-8
start_torva
expect_text "ja: with port 67 held the port message is shown" "$(text_of 2008 ja)" driver box 30000
shot port_in_use_ja
driver box-ok
unseen=$(text_of 4003 ja)
expect_text "ja: then the holder outside Wine is told unseen, with the command that shows it" \
    "${unseen/\%s/$netstat_67}" next_box "$(text_of 2008 ja)"
shot port_cause_unseen_ja
driver box-ok
expect_end "ja: and the program ends"
ui_lang=C.UTF-8
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

# --- The port held by a Windows program: GetExtendedUdpTable names it ---
# Straight into the file: a filter between would hold the line back until the holder ends.
W timeout 60 wine "$probe_exe" hold 67 50 >"$work/holder.out" 2>/dev/null &
holder=$!
for _ in $(seq 100); do grep -q holding "$work/holder.out" 2>/dev/null && break; sleep 0.2; done
holder_pid=$(sed -n 's/^holding \([0-9]*\).*/\1/p' "$work/holder.out")
held=$(W timeout 60 wine "$probe_exe" holder 67 2>/dev/null | tr -d '\r')
say "the UDP table under Wine: $held"
expect_text "the UDP table names the Windows program that holds port 67" \
    "held-by torva_probe_check.exe $holder_pid" echo "$held"
start_torva
expect_text "en: with port 67 held by a Windows program the port message is shown" \
    "$(text_of 2008 en)" driver box 30000
driver box-ok
# The table writes a quote in a text as \", which printf leaves as it is.
held_by=$(text_of 4001 en | sed 's/\\"/"/g')
held_by=${held_by/\%s/torva_probe_check.exe}
expect_text "en: then the program's name and process id" "${held_by/\%u/$holder_pid}" \
    next_box "$(text_of 2008 en)"
shot port_cause_held_en
driver box-ok
expect_end "en: and the program ends"
# The holder with the Wine server: the shell that started it alone would leave the port held.
W wineserver -k >/dev/null 2>&1
W timeout 30 wineserver -w >/dev/null 2>&1
wait "$holder" 2>/dev/null

# --- Japanese ---
ui_lang=ja_JP.UTF-8
title_ja=$(text_of 102 ja)
start_torva
if driver wait "$title_ja" 30000 >/dev/null; then
    pass "ja: the main window appears with its Japanese title"
    expect_text "ja: Setup IP Address button" "IPアドレス設定..." driver text "$title_ja" 1013
    expect_text "ja: Exit button" "終了" driver text "$title_ja" 2
    shot main_ja
    expect_text "ja: the hint after 20 s with nothing heard" "$(text_of 4021 ja)" \
        driver wait-text "$title_ja" 1015 30000
    window_shot "$title_ja" main_hint_ja
    hint_fits ja "$title_ja"
    provision ja 00-0A-1B-2D-3E-50 "${TORVA_SUBNET_PREFIX}.51"
    expect_text "ja: the first datagram took the hint away" "" driver text "$title_ja" 1015
    driver click "$title_ja" 2 >/dev/null
    expect_end "ja: Exit ends the program with 0"
else
    fail "ja: the main window appears with its Japanese title"
    kill "$torva_pid" 2>/dev/null
fi
ui_lang=C.UTF-8

# --- Several cameras in one go ---
# The form's, the progress window's and the summary's captions, as res/dialogs.inc gives them.
batch_titles() {  # lang
    if [ "$1" = ja ]; then
        batch_title="複数台のIPアドレス設定"
        summary_title="複数台のIPアドレス設定: 結果"
    else
        batch_title="Set Up Several Cameras"
        summary_title="Set Up Several Cameras: Result"
    fi
}

# The summary as the user sees it: its table of the cameras, the table of the addresses skipped
# and the counts.
summary_text() {
    driver table "$summary_title" 1034
    driver table "$summary_title" 1037
    driver text "$summary_title" 1038
}

# The headings of the summary's table in `lang`; with "copy", those of what Copy gives, the
# whole message's column after them.
summary_headings() {  # lang [copy]
    local ids="1100 1101 1102 1103 1104" line="" id
    [ "${2:-}" = copy ] && ids="$ids 1105"
    ids="$ids 1170"  # the answer at the new address, last
    for id in $ids; do line="$line${line:+	}$(text_of "$id" "$1")"; done
    printf '%s' "$line"
}

# Both tables of the summary fit their texts, beside each other without a scroll bar sideways.
expect_summary_fits() {  # name
    local id out
    for id in 1034 1037; do
        if out=$(driver table-fit "$summary_title" "$id" 2>&1); then
            pass "$1 (table $id)"
        else
            fail "$1 (table $id)" "$(echo "$out" | tr -d '\r')"
        fi
    done
}

# String `id` of `lang` with its %d and %s filled in by the arguments, in order.
format_of() {  # id lang value...
    local format
    format=$(text_of "$1" "$2" | sed 's/%d/%s/g')
    shift 2
    # shellcheck disable=SC2059  # the table's text is the format
    printf "$format" "$@"
}

# Opens the batch form from the main window `title`; false when it does not open.
open_batch_form() {  # title
    driver click "$1" 1014 >/dev/null && driver wait "$batch_title" 10000 >/dev/null
}

# Fills the form's first address and credentials.
fill_batch_form() {  # first password
    driver set-address "$batch_title" 1021 "$1"
    driver set-text "$batch_title" 1022 admin
    driver set-text "$batch_title" 1023 "$2"
}

# Waits for the summary; false when it does not appear within `seconds`.
wait_summary() {  # seconds
    driver wait "$summary_title" $(($1 * 1000)) >/dev/null
}

# Save as CSV in the summary: the file dialog suggests a name with the date and time; the file
# saved there starts with a byte-order mark, its lines end in CR LF, and Python's csv module
# reads `expected` from it (cells joined by "|", a line break in a cell as "~").
expect_saved_csv() {  # lang expected
    local dialog csv_file suggested
    dialog=$(text_of 1116 "$1")
    csv_file=$work/summary_$1.csv
    rm -f "$csv_file"
    driver click "$summary_title" 1039 >/dev/null
    if ! driver wait "$dialog" 10000 >/dev/null; then
        fail "batch $1: Save as CSV opens the file dialog"
        return
    fi
    shot "batch_save_csv_$1"
    suggested=$(driver save-as "$dialog" "Z:$(echo "$csv_file" | tr / '\\')" | tr -d '\r')
    if echo "$suggested" | grep -qE '^cameras-[0-9]{8}-[0-9]{4}\.csv$'; then
        pass "batch $1: Save as CSV suggests a name with the date and time"
    else
        fail "batch $1: Save as CSV suggests a name with the date and time" "$suggested"
    fi
    driver gone "$dialog" 10000 >/dev/null
    for _ in $(seq 20); do [ -s "$csv_file" ] && break; sleep 0.25; done
    expect_text "batch $1: the CSV file holds every row, read by Python's csv module" "$2" \
        python3 -c 'import csv, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    for row in csv.reader(f): print("|".join(c.replace("\n", "~") for c in row))' "$csv_file"
    expect_text "batch $1: the CSV file starts with a byte-order mark, its lines end in CR LF" \
        "efbbbf 0d0a" sh -c 'printf "%s %s" "$(head -c 3 "$1" | od -An -tx1 | tr -d " ")" "$(tail -c 2 "$1" | od -An -tx1 | tr -d " ")"' sh "$csv_file"
}

# The clipboard's text, every line of it ending in CR LF, must be `expected`.
expect_copied() {  # name expected
    expect_text "$1" "$2" driver clipboard
}

# The headings of the batch's live table in `lang`.
live_headings() {  # lang
    printf '%s\t%s\t%s\t%s' "$(text_of 100 "$1")" "$(text_of 1102 "$1")" "$(text_of 1140 "$1")" \
        "$(text_of 1170 "$1")"
}

# Waits up to `seconds` for the live table of the progress window `progress`, filtered by the
# command given (cat when none), to be the text $expected of the caller's expect_text; prints
# the last table read.
wait_live() {  # progress seconds [filter...]
    local progress=$1 seconds=$2 got
    shift 2
    [ $# -eq 0 ] && set -- cat
    for _ in $(seq $((seconds * 4))); do
        got=$(driver table "$progress" 1041 | tr -d '\r' | "$@")
        [ "$got" = "$expected" ] && break
        sleep 0.25
    done
    printf '%s' "$got"
}

# The live table's row of `mac`.
live_row() {  # progress mac
    driver table "$1" 1041 | tr -d '\r' | grep "^$2"
}

# The control's text must start with `prefix`.
expect_prefix() {  # name prefix command...
    local name=$1 prefix=$2 got
    shift 2
    got=$("$@" 2>/dev/null | tr -d '\r')
    if [ "${got#"$prefix"}" != "$got" ]; then pass "$name"; else fail "$name" "got \"$got\", want \"$prefix...\""; fi
}

# The pixels of the rectangle "x y w h" of the picture `png` darker than half-way: the text
# drawn there (the table's rows are white, the dialog grey, the texts black).
dark_pixels() {  # png x y w h
    convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -threshold 50% -negate \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# The progress window taken from the screen now: each cell of its live table's `rows` rows (the
# MAC, the address and the state) and its counts line hold drawn text, read from the picture's
# pixels; the picture is kept as `name`.
expect_drawn() {  # prefix progress rows name
    local prefix=$1 progress=$2 rows=$3 name=$4 png x y w h row column dark drawn=""
    png=$screens/$name.png
    import -display "$display" -window root "$png" 2>/dev/null
    for row in $(seq 0 $((rows - 1))); do
        drawn="$drawn row $row:"
        for column in 0 1 2; do
            read -r x y w h <<<"$(driver row-rect "$progress" "$row" 1041 "$column" | tr -d '\r')"
            dark=$(dark_pixels "$png" "${x:-0}" "${y:-0}" "${w:-0}" "${h:-0}")
            drawn="$drawn ${dark:-none}"
            [ "${dark:-0}" -ge 30 ] 2>/dev/null || { fail "$prefix: the live table's cells are drawn on the screen" "$drawn (${w:-?}x${h:-?})"; return; }
        done
    done
    pass "$prefix: the live table's cells are drawn on the screen (dark pixels:$drawn)"
    expect_line_drawn "$prefix: the counts line is drawn on the screen" "$png" "$progress" 1032
}

# The control `id` of the progress window holds drawn text in the picture `png`.
expect_line_drawn() {  # name png progress id
    local x y w h dark
    read -r x y w h <<<"$(driver control-rect "$3" "$4" | tr -d '\r')"
    dark=$(dark_pixels "$2" "${x:-0}" "${y:-0}" "${w:-0}" "${h:-0}")
    if [ "${dark:-0}" -ge 40 ] 2>/dev/null; then
        pass "$1 ($dark dark pixels)"
    else
        fail "$1" "${dark:-none} dark pixels in ${w:-?}x${h:-?}"
    fi
}

batch_cam=00-0A-1B-2D-3F-0
batch_odd=00-0A-1B-2D-3F-10
held_addr=$TORVA_SUBNET_PREFIX.72
batch_titles en
start_torva
if driver wait "$title_en" 30000 >/dev/null; then
    expect_text "batch en: Set Up Several button" "Set Up Several..." driver text "$title_en" 1014
    expect_text "batch en: it starts disabled, with no camera listed" 0 driver enabled "$title_en" 1014
    # Three cameras with the factory credentials, and one whose password differs.
    camera_extra="--devices 3"
    start_camera "${batch_cam}1" "$work/camera_batch.log"
    batch_pid=$camera_pid
    camera_extra=
    ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$batch_odd" --interface "$TORVA_CAMERA_IF" \
        --user admin --password other --interval-ms 1000 --duration-s 150 --http-port 8081 \
        >"$work/camera_batch_odd.log" 2>&1 &
    odd_pid=$!
    # An address of the range held by a host that answers nothing but ARP.
    ip -n "$TORVA_NS_QUIET_HOST" addr add "$held_addr/24" dev eth0
    listed=
    for mac in "${batch_cam}1" "${batch_cam}2" "${batch_cam}3" "$batch_odd"; do
        driver wait-row "$title_en" "$mac" "$TORVA_CAMERA_ADDR" 20000 >"$work/rows.txt" ||
            listed="$listed $(tr '\r\n' '  ' <"$work/rows.txt")"
    done
    if [ -z "$listed" ]; then pass "batch en: four cameras are listed"; else fail "batch en: four cameras are listed" "$listed"; fi
    expect_text "batch en: Set Up Several is enabled with cameras listed" 1 \
        driver enabled "$title_en" 1014
    shot main_batch_en
    if open_batch_form "$title_en"; then
        pass "batch en: the batch form opens"
        expect_text "batch en: the form lists the cameras in the list's order, all checked" \
            "$(driver rows "$title_en" | tr -d '\r' | sed 's/$/\t1/')" \
            driver checks "$batch_title" 1020
        expect_text "batch en: the main window is disabled meanwhile" 0 driver enabled "$title_en"
        expect_text "batch en: OK waits for the inputs" 0 driver enabled "$batch_title" 1
        fill_batch_form "$TORVA_SUBNET_PREFIX.255" secret
        expect_text "batch en: OK is enabled once all is given" 1 driver enabled "$batch_title" 1
        for row in 0 1 2 3; do driver set-check "$batch_title" 1020 $row 0; done
        expect_text "batch en: OK is disabled with no camera checked" 0 \
            driver enabled "$batch_title" 1
        for row in 0 1 2 3; do driver set-check "$batch_title" 1020 $row 1; done
        expect_text "batch en: and enabled again with cameras checked" 1 \
            driver enabled "$batch_title" 1
        driver click "$batch_title" 1 >/dev/null
        expect_text "batch en: a first address ending in 255 is refused as in the setup form" \
            "$(text_of 3000 en | sed "s/%s/$TORVA_SUBNET_PREFIX.255/")" driver box "$box_wait"
        driver box-ok
        expect_text "batch en: the form stays open after the refusal" 1 driver count "$batch_title"
        driver set-address "$batch_title" 1021 "$TORVA_SUBNET_PREFIX.252"
        driver click "$batch_title" 1 >/dev/null
        expect_text "batch en: a range that leaves the subnet says how many fit" \
            "$(format_of 3005 en 4 "$TORVA_SUBNET_PREFIX.252" 3)" driver box "$box_wait"
        shot batch_too_many_en
        driver box-ok
        expect_text "batch en: the form stays open after it" 1 driver count "$batch_title"
        driver set-address "$batch_title" 1021 "$TORVA_SUBNET_PREFIX.70"
        shot batch_form_en
        driver click "$batch_title" 1 >/dev/null
        progress="owned:1033:$title_en"
        # Every camera starts at once: all four have their addresses checked side by side.
        checking=$(text_of 1142 en)
        expect_text "batch en: the live table lists the four cameras, all being checked at once" \
            "$(live_headings en | cut -f1,3)
${batch_cam}1	$checking
${batch_cam}2	$checking
${batch_cam}3	$checking
$batch_odd	$checking" wait_live "$progress" 15 cut -f1,3
        shot batch_progress_en
        # Then each is offered its own address, the held one skipped, while the others are:
        # all four in the pause after the offer together.
        confirming=$(text_of 1145 en)
        expect_text "batch en: the live table's rows during the pause: each camera its own address" \
            "$(live_headings en)
${batch_cam}1	$TORVA_SUBNET_PREFIX.70	$confirming	
${batch_cam}2	$TORVA_SUBNET_PREFIX.71	$confirming	
${batch_cam}3	$TORVA_SUBNET_PREFIX.73	$confirming	
$batch_odd	$TORVA_SUBNET_PREFIX.74	$confirming	" wait_live "$progress" 40
        expect_prefix "batch en: the counts line during the pause" \
            "$(format_of 1149 en 0 0 4 0 0 | cut -d'(' -f1)" driver text "$progress" 1032
        expect_drawn "batch en" "$progress" 4 batch_progress_pause_en
        window_shot "$title_en" batch_progress_pause_window_en
        if wait_summary 150; then
            pass "batch en: the summary appears at the end"
            shot batch_summary_en
            set_up=$(text_of 1106 en)
            answers_arp=$(text_of 1171 en)
            expect_text "batch en: the summary's table names each camera, the skip and the counts" \
                "$(summary_headings en)
${batch_cam}1	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.70	$set_up		$answers_arp
${batch_cam}2	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.71	$set_up		$answers_arp
${batch_cam}3	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.73	$set_up		$answers_arp
$batch_odd	$TORVA_CAMERA_ADDR		$(text_of 1107 en)	$(text_of 1109 en)	
$(format_of 1115 en 1)
$held_addr
$(format_of 1114 en 3 1 0)" summary_text
            expect_summary_fits "batch en: the summary's texts fit their columns"
            expect_text "batch en: no row selected, no message below the table" "" \
                driver text "$summary_title" 1036
            driver press "$summary_title" ctrl+c
            sleep 0.5
            refused_row="$batch_odd	$TORVA_CAMERA_ADDR		$(text_of 1107 en)	$(text_of 1109 en)	$(text_of 2004 en | tr '\n' ' ')	"
            expect_copied "batch en: Ctrl+C with no row selected copies every row" \
                "$(summary_headings en copy)
${batch_cam}1	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.70	$set_up			$answers_arp
${batch_cam}2	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.71	$set_up			$answers_arp
${batch_cam}3	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.73	$set_up			$answers_arp
$refused_row"
            driver select-rows "$summary_title" 1034 3
            expect_text "batch en: the selected row's whole message below the table" \
                "$(text_of 2004 en)" driver text "$summary_title" 1036
            shot batch_summary_selected_en
            driver press "$summary_title" ctrl+c
            sleep 0.5
            expect_copied "batch en: Ctrl+C copies the selected row alone" \
                "$(summary_headings en copy)
$refused_row"
            expect_saved_csv en "$(summary_headings en copy | tr '\t' '|')
${batch_cam}1|$TORVA_CAMERA_ADDR|$TORVA_SUBNET_PREFIX.70|$set_up|||$answers_arp
${batch_cam}2|$TORVA_CAMERA_ADDR|$TORVA_SUBNET_PREFIX.71|$set_up|||$answers_arp
${batch_cam}3|$TORVA_CAMERA_ADDR|$TORVA_SUBNET_PREFIX.73|$set_up|||$answers_arp
$batch_odd|$TORVA_CAMERA_ADDR||$(text_of 1107 en)|$(text_of 1109 en)|$(text_of 2004 en | tr '\n' '~')|"
            expect_text "batch en: a camera failed: Set Up the Failed Again is enabled" 1 \
                driver enabled "$summary_title" 1040
            driver click "$summary_title" 1040 >/dev/null
            if driver gone "$summary_title" 5000 >/dev/null &&
                driver wait "$batch_title" 10000 >/dev/null; then
                pass "batch en: Set Up the Failed Again closes the summary and opens the form"
                expect_text "batch en: the form again, with the failed camera checked" \
                    "$batch_odd	$TORVA_CAMERA_ADDR	1" driver checks "$batch_title" 1020
                driver click "$batch_title" 2 >/dev/null
                driver gone "$batch_title" 5000 >/dev/null
            else
                fail "batch en: Set Up the Failed Again closes the summary and opens the form"
                driver click "$summary_title" 1 >/dev/null
            fi
        else
            fail "batch en: the summary appears at the end"
        fi
        for pair in 1:70 2:71 3:73; do
            mac=${batch_cam}${pair%%:*} new=$TORVA_SUBNET_PREFIX.${pair##*:}
            if driver wait-row "$title_en" "$mac" "$new" 5000 >/dev/null &&
                grep -q "got ack $mac address $new" "$work/camera_batch.log"; then
                pass "batch en: $mac took $new and the list shows it"
            else
                fail "batch en: $mac took $new and the list shows it"
            fi
        done
        if grep -q "got ack" "$work/camera_batch_odd.log"; then
            fail "batch en: the camera with the other password is not acknowledged"
        else
            pass "batch en: the camera with the other password is not acknowledged"
        fi
        expect_text "batch en: the main window is enabled again" 1 driver enabled "$title_en"
        expect_text "batch en: Set Up Several stays enabled for the camera left" 1 \
            driver enabled "$title_en" 1014
        if open_batch_form "$title_en"; then
            expect_text "batch en: the form lists only the camera not yet changed" \
                "$batch_odd	$TORVA_CAMERA_ADDR	1" driver checks "$batch_title" 1020
            driver click "$batch_title" 2 >/dev/null
            if driver gone "$batch_title" 5000 >/dev/null; then pass "batch en: Cancel closes the form"; else fail "batch en: Cancel closes the form"; fi
        else
            fail "batch en: the form opens again"
        fi
        shot main_after_batch_en
    else
        fail "batch en: the batch form opens"
    fi
    kill "$batch_pid" "$odd_pid" 2>/dev/null
    wait "$batch_pid" "$odd_pid" 2>/dev/null
    ip -n "$TORVA_NS_QUIET_HOST" addr del "$held_addr/24" dev eth0
    driver click "$title_en" 2 >/dev/null
    expect_end "batch en: Exit ends the program with 0"
else
    fail "batch en: the main window appears"
    kill "$torva_pid" 2>/dev/null
fi

# In Japanese: Stop pressed in the pause after the offers. The two cameras offered their
# addresses finish and are set up, the one not heard since it was listed is not set up, the
# status line says how many finish, and the summary appears. Then Escape in the progress window
# during the pause of the next batch does the same.
ui_lang=ja_JP.UTF-8
batch_titles ja
batch_cam=00-0A-1B-2D-3F-2
start_torva
if driver wait "$title_ja" 30000 >/dev/null; then
    expect_text "batch ja: Set Up Several button" "複数台を設定..." driver text "$title_ja" 1014
    camera_extra="--devices 2"
    start_camera "${batch_cam}1" "$work/camera_batch_ja.log"
    asking_pid=$camera_pid
    # The third camera asks for a few seconds only: listed, then silent.
    camera_extra="--duration-s 4"
    start_camera "${batch_cam}3" "$work/camera_batch_ja_quiet.log"
    quiet_pid=$camera_pid
    camera_extra=
    listed=1
    for n in 1 2 3; do
        driver wait-row "$title_ja" "${batch_cam}$n" "$TORVA_CAMERA_ADDR" 20000 >/dev/null || listed=0
    done
    if [ $listed = 1 ]; then pass "batch ja: three cameras are listed"; else fail "batch ja: three cameras are listed"; fi
    wait "$quiet_pid" 2>/dev/null
    shot main_batch_ja
    if open_batch_form "$title_ja"; then
        fill_batch_form "$TORVA_SUBNET_PREFIX.80" secret
        shot batch_form_ja
        driver click "$batch_title" 1 >/dev/null
        progress="owned:1033:$title_ja"
        confirming=$(text_of 1145 ja)
        expect_text "batch ja: during the pause two cameras are offered, the silent one waits" \
            "$(live_headings ja)
${batch_cam}1	$TORVA_SUBNET_PREFIX.80	$confirming	
${batch_cam}2	$TORVA_SUBNET_PREFIX.81	$confirming	
${batch_cam}3	$TORVA_SUBNET_PREFIX.82	$(text_of 1143 ja)	" wait_live "$progress" 40
        expect_drawn "batch ja" "$progress" 3 batch_progress_pause_ja
        window_shot "$title_ja" batch_progress_pause_window_ja
        driver click "$progress" 1033 >/dev/null
        expect_text "batch ja: after Stop the status line says that two cameras finish" \
            "$(format_of 1150 ja 2)" driver wait-text "$progress" 1031 5000 "$(format_of 1150 ja 2)"
        # shellcheck disable=SC2059  # the table's text is the format
        expect_text "batch ja: the camera not yet offered ends at once, not set up: stopped" \
            "${batch_cam}3		$(printf "$(text_of 1148 ja)" "$(text_of 1112 ja)")	" \
            live_row "$progress" "${batch_cam}3"
        import -display "$display" -window root "$screens/batch_stopping_screen_ja.png" 2>/dev/null
        expect_line_drawn "batch ja: the status line is drawn on the screen" \
            "$screens/batch_stopping_screen_ja.png" "$progress" 1031
        window_shot "$title_ja" batch_progress_stopping_ja
        if wait_summary 40; then
            pass "batch ja: after Stop the summary appears"
            shot batch_summary_ja
            stopped="$(text_of 1108 ja)	$(text_of 1112 ja)"
            # Those a stop let finish are not asked at their new addresses: the run is stopping.
            not_asked=$(text_of 1177 ja)
            expect_text "batch ja: the cameras offered are set up, the one not offered is not" \
                "$(summary_headings ja)
${batch_cam}1	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.80	$(text_of 1106 ja)		$not_asked
${batch_cam}2	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.81	$(text_of 1106 ja)		$not_asked
${batch_cam}3	$TORVA_CAMERA_ADDR		$stopped	
$(format_of 1115 ja 0)
$(format_of 1114 ja 2 0 1)" summary_text
            expect_summary_fits "batch ja: the summary's texts fit their columns"
            expect_text "batch ja: nothing failed: Set Up the Failed Again is disabled" 0 \
                driver enabled "$summary_title" 1040
            driver select-rows "$summary_title" 1034 1 2
            driver click "$summary_title" 1035 >/dev/null
            sleep 0.5
            expect_copied "batch ja: Copy puts the selected rows on the clipboard" \
                "$(summary_headings ja copy)
${batch_cam}2	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.81	$(text_of 1106 ja)			$not_asked
${batch_cam}3	$TORVA_CAMERA_ADDR		$stopped	$(text_of 1008 ja)	"
            stopped_cells="$(text_of 1108 ja)|$(text_of 1112 ja)|$(text_of 1008 ja)"
            expect_saved_csv ja "$(summary_headings ja copy | tr '\t' '|')
${batch_cam}1|$TORVA_CAMERA_ADDR|$TORVA_SUBNET_PREFIX.80|$(text_of 1106 ja)|||$not_asked
${batch_cam}2|$TORVA_CAMERA_ADDR|$TORVA_SUBNET_PREFIX.81|$(text_of 1106 ja)|||$not_asked
${batch_cam}3|$TORVA_CAMERA_ADDR||$stopped_cells|"
            driver press "$summary_title" enter
            if driver gone "$summary_title" 5000 >/dev/null; then pass "batch ja: Enter closes the summary"; else fail "batch ja: Enter closes the summary"; fi
        else
            fail "batch ja: after Stop the summary appears"
        fi
        for n in 1 2; do
            if grep -q "got ack ${batch_cam}$n" "$work/camera_batch_ja.log"; then
                pass "batch ja: ${batch_cam}$n, offered before the stop, is acknowledged"
            else
                fail "batch ja: ${batch_cam}$n, offered before the stop, is acknowledged"
            fi
        done
        # The silent camera asks again, with one more: Escape during their pause.
        camera_extra="--devices 2"
        start_camera "${batch_cam}3" "$work/camera_batch_ja_again.log"
        camera_extra=
        driver wait-row "$title_ja" "${batch_cam}4" "$TORVA_CAMERA_ADDR" 20000 >/dev/null
        if open_batch_form "$title_ja"; then
            expect_text "batch ja: the form lists the cameras not yet changed" \
                "${batch_cam}3	$TORVA_CAMERA_ADDR	1
${batch_cam}4	$TORVA_CAMERA_ADDR	1" driver checks "$batch_title" 1020
            fill_batch_form "$TORVA_SUBNET_PREFIX.85" secret
            driver click "$batch_title" 1 >/dev/null
            expect_text "batch ja: both cameras in the pause after their offers" \
                "$(live_headings ja)
${batch_cam}3	$TORVA_SUBNET_PREFIX.85	$confirming	
${batch_cam}4	$TORVA_SUBNET_PREFIX.86	$confirming	" wait_live "$progress" 40
            # Posted to the focused Stop button, as the keyboard gives it.
            driver post-key "$progress" esc
            expect_text "batch ja: Escape in the pause: the status line says that two cameras finish" \
                "$(format_of 1150 ja 2)" driver wait-text "$progress" 1031 5000 "$(format_of 1150 ja 2)"
            if wait_summary 40; then
                expect_text "batch ja: after Escape in the pause the summary appears, both set up" \
                    "$(summary_headings ja)
${batch_cam}3	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.85	$(text_of 1106 ja)		$(text_of 1177 ja)
${batch_cam}4	$TORVA_CAMERA_ADDR	$TORVA_SUBNET_PREFIX.86	$(text_of 1106 ja)		$(text_of 1177 ja)
$(format_of 1115 ja 0)
$(format_of 1114 ja 2 0 0)" summary_text
                driver press "$summary_title" esc
                if driver gone "$summary_title" 5000 >/dev/null; then
                    pass "batch ja: Escape closes the summary"
                else
                    fail "batch ja: Escape closes the summary"
                    driver click "$summary_title" 1 >/dev/null
                fi
            else
                fail "batch ja: after Escape in the pause the summary appears, both set up" \
                    "no summary"
            fi
        else
            fail "batch ja: the form opens again"
        fi
    else
        fail "batch ja: the batch form opens"
    fi
    kill "$asking_pid" "$camera_pid" 2>/dev/null
    wait "$asking_pid" "$camera_pid" 2>/dev/null
    driver click "$title_ja" 2 >/dev/null
    expect_end "batch ja: Exit ends the program with 0"
else
    fail "batch ja: the main window appears"
    kill "$torva_pid" 2>/dev/null
fi
ui_lang=C.UTF-8

# --- The address check's mechanisms, one by one ---
# Every command of the probe prints one line, so no output at all means the Wine process did not
# get as far as the call (seen once on a loaded machine): that is tried once more, and what Wine
# said both times is shown beside the checks.
probe() {
    local out
    for attempt in 1 2; do
        out=$(W timeout 60 wine "$probe_exe" "$@" 2>"$work/probe.err" | tr -d '\r')
        [ -n "$out" ] && break
        # To the log, not into the result that the caller compares.
        say "probe $*: no output (attempt $attempt): $(tail -n 3 "$work/probe.err" | tr '\n' ' ')" >&2
    done
    printf '%s' "$out"
}
# A result line "WORD MILLISECONDS": the word must match and the time stay within `ms`.
expect_timed() {  # name word ms command...
    local name=$1 word=$2 ms=$3
    shift 3
    local got
    got=$("$@")
    if [ "${got%% *}" = "$word" ] && [ "${got##* }" -le "$ms" ] 2>/dev/null; then
        pass "$name ($got ms)"
    else
        fail "$name" "got \"$got\", want $word within $ms ms"
    fi
}
check_mechanisms() {  # prefix
    local p=$1
    expect_text "$p: IcmpSendEcho hears the host that answers ping" "count 1 status 0 error 0" \
        probe icmp "$TORVA_HOST_ADDR"
    expect_text "$p: IcmpSendEcho times out with 11010 where nobody answers" \
        "count 0 status 0 error 11010" probe icmp "$TORVA_FREE_ADDR"
    expect_text "$p: the echo service exchange hears the host" reply probe echo "$TORVA_HOST_ADDR"
    expect_text "$p: and nothing from the host that ignores echo" timeout \
        probe echo "$TORVA_QUIET_HOST_ADDR"
}
# The camera's card as Wine numbers it (the system's own index).
card=$(ip netns exec "$TORVA_NS_TOOL" cat "/sys/class/net/$TORVA_TOOL_IF/ifindex")
# Addresses the PC never spoke to, held by the host that ignores echo and by the one that
# answers it: each question of the link below needs one, for an answer of before proves
# nothing now.
for last in 41 42 43 44; do
    ip -n "$TORVA_NS_QUIET_HOST" addr add "$TORVA_SUBNET_PREFIX.$last/24" dev eth0
done
for last in 31 32 33; do
    ip -n "$TORVA_NS_HOST" addr add "$TORVA_SUBNET_PREFIX.$last/24" dev eth0
done
# A route of the kind "unreachable": no echo can be sent there.
ip -n "$TORVA_NS_TOOL" route add unreachable 10.66.0.0/24

expect_text "root: the raw ICMP socket opens" 1 probe raw
check_mechanisms root
# Wine's SendARP is a stub (50, ERROR_NOT_SUPPORTED, at once); on Windows it answers 0. Either
# way the neighbour table after one UDP datagram must find the host.
arp=$(probe sendarp "$TORVA_QUIET_HOST_ADDR")
case $arp in
"result 50") pass "SendARP is not implemented here (50): the neighbour table answers instead" ;;
"result 0") pass "SendARP finds the host that ignores echo" ;;
*) fail "SendARP gives 50 (not implemented) or 0" "got \"$arp\"" ;;
esac
expect_timed "root: the link finds a host that ignores echo" answered 1000 \
    probe link "$TORVA_SUBNET_PREFIX.41" "$card"
# The PC spoke to it a moment ago: Wine's table had the row before the question.
expect_timed "root: the link does not count a row from before the question" unasked 3600 \
    probe link "$TORVA_QUIET_HOST_ADDR" "$card"
expect_timed "root: the link hears nobody at an unused address" silent 3600 \
    probe link "$TORVA_FREE_ADDR" "$card"
expect_timed "root: the check finds a host that ignores echo" in-use 4600 \
    probe check "$TORVA_SUBNET_PREFIX.42" "$card"
expect_timed "root: the check lets an unused address pass" free 5200 \
    probe check "$TORVA_FREE_ADDR" "$card"
# A batch's checks side by side: every raw socket hears the others' replies, with the one
# identifier of the process. Each verdict is its own address's, all within one check's time.
expect_timed "root: six checks side by side, each hears only its own address" \
    in-use,in-use,in-use,free,free,free 6000 \
    probe checks "$card" "$TORVA_SUBNET_PREFIX.32" "$TORVA_SUBNET_PREFIX.33" \
    "$TORVA_SUBNET_PREFIX.44" "$TORVA_SUBNET_PREFIX.170" "$TORVA_SUBNET_PREFIX.171" \
    "$TORVA_SUBNET_PREFIX.172"
# Rows that the kernel keeps of hosts gone: a stale one, and one whose unicast questions went
# unanswered (failed), which Wine still lists with its old hardware address.
ip -n "$TORVA_NS_TOOL" neigh replace "$TORVA_SUBNET_PREFIX.61" lladdr 02:00:00:00:00:61 \
    nud stale dev "$TORVA_TOOL_IF"
ip -n "$TORVA_NS_TOOL" neigh replace "$TORVA_SUBNET_PREFIX.62" lladdr 02:00:00:00:00:62 \
    nud probe dev "$TORVA_TOOL_IF"
for _ in $(seq 100); do
    ip -n "$TORVA_NS_TOOL" neigh show "$TORVA_SUBNET_PREFIX.62" | grep -q FAILED && break
    sleep 0.1
done
expect_timed "root: a stale row of an unused address lets it pass" free 5200 \
    probe check "$TORVA_SUBNET_PREFIX.61" "$card"
expect_timed "root: a failed row with its old address lets it pass" free 5200 \
    probe check "$TORVA_SUBNET_PREFIX.62" "$card"

# --- Without cap_net_raw: every Wine process, the server first, without the right ---
W wineserver -k >/dev/null 2>&1
W timeout 30 wineserver -w >/dev/null 2>&1
W() { torva_in_tool setpriv --bounding-set=-net_raw --inh-caps=-net_raw \
    env LANG="$ui_lang" LC_ALL="$ui_lang" "$@"; }
# Closed, as in a fresh namespace: Wine's raw socket cannot fall back on the ICMP datagram
# socket, nor can IcmpSendEcho; only the link is left.
ip netns exec "$TORVA_NS_TOOL" sh -c 'echo "1 0" > /proc/sys/net/ipv4/ping_group_range'
W wineserver -p >/dev/null 2>&1
expect_text "no right: the raw ICMP socket is refused" 0 probe raw
icmp=$(probe icmp "$TORVA_HOST_ADDR")
case $icmp in
"count 0 "*) pass "no right: IcmpSendEcho fails too ($icmp)" ;;
*) fail "no right: IcmpSendEcho fails too" "got \"$icmp\"" ;;
esac
expect_timed "no right: the link still finds a host that ignores echo" in-use 1500 \
    probe check "$TORVA_SUBNET_PREFIX.43" "$card"
expect_timed "no right: the link still finds a host that answers ping" in-use 1500 \
    probe check "$TORVA_SUBNET_PREFIX.31" "$card"
expect_timed "no right: a host spoken to before, with no echo, cannot be checked" unchecked 3600 \
    probe check "$TORVA_QUIET_HOST_ADDR" "$card"
expect_timed "no right: an unused address passes after the link's time" free 3600 \
    probe check "$TORVA_FREE_ADDR" "$card"
expect_timed "no right: an off-link address cannot be checked" unchecked 1000 \
    probe check 10.77.0.20 "$card"
# Opened, as on a systemd desktop: Wine's raw ICMP socket then runs over the datagram socket.
ip netns exec "$TORVA_NS_TOOL" sh -c 'echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range'
wine_restart
expect_text "no right, ping sockets allowed: Wine's raw ICMP socket opens" 1 probe raw
expect_text "no right, ping sockets allowed: IcmpSendEcho hears the host" \
    "count 1 status 0 error 0" probe icmp "$TORVA_HOST_ADDR"
expect_timed "no right, ping sockets allowed: the host that answers ping is found" in-use 5000 \
    probe check "$TORVA_HOST_ADDR" "$card"
# No route: IcmpSendEcho fails at once, four times; that is no check, not four time-outs.
expect_text "no right, ping sockets allowed: the echo service fails where there is no route" \
    failed probe echo 10.66.0.5
expect_timed "no right, ping sockets allowed: so the check asks the user" unchecked 1000 \
    probe check 10.66.0.5
# The echo would leave by the office card: it says nothing of the camera's card.
expect_timed "no right, ping sockets allowed: an echo by another card is no check" unchecked 1000 \
    probe check 10.77.0.20 "$card"
ip netns exec "$TORVA_NS_TOOL" sh -c 'echo "1 0" > /proc/sys/net/ipv4/ping_group_range'
wine_restart

# TORVA.EXE itself asks the user about the off-link address: No, then Yes.
start_torva
if driver wait "$title_en" 30000 >/dev/null; then
    start_camera 00-0A-1B-2D-3E-51 "$work/camera_unchecked.log"
    if driver wait-row "$title_en" 00-0A-1B-2D-3E-51 "$TORVA_CAMERA_ADDR" 20000 >/dev/null &&
        driver select "$title_en" 0 && driver click "$title_en" 1013 >/dev/null &&
        driver wait "Setup IP Address" 10000 >/dev/null; then
        driver set-address "Setup IP Address" 1016 10.77.0.20
        driver set-text "Setup IP Address" 1018 admin
        driver set-text "Setup IP Address" 1019 secret
        driver click "Setup IP Address" 1 >/dev/null
        expect_text "no right: an unchecked address is put to the user" \
            "$(text_of 2009 en | sed "s/%s/10.77.0.20/")" driver box "$box_wait"
        shot unchecked_address_en
        # Enter answers with the default button, No: an address nobody checked is not taken.
        driver press TORVA enter
        if driver gone TORVA 5000 >/dev/null; then
            pass "no right: Enter (No, the default) closes the question"
        else
            fail "no right: Enter (No, the default) closes the question"
        fi
        expect_text "no right: Enter returns to the form" 1 driver count "Setup IP Address"
        if driver progress "$title_en" 1000 >/dev/null; then
            fail "no right: Enter arms nothing"
        else
            pass "no right: Enter arms nothing"
        fi
        driver click "Setup IP Address" 1 >/dev/null
        driver box "$box_wait" >/dev/null
        driver box-no
        expect_text "no right: No returns to the form" 1 driver count "Setup IP Address"
        driver click "Setup IP Address" 1 >/dev/null
        driver box "$box_wait" >/dev/null
        driver box-yes
        if driver progress "$title_en" 10000 >/dev/null; then
            pass "no right: Yes goes on with the provisioning"
        else
            fail "no right: Yes goes on with the provisioning"
        fi
    else
        fail "no right: the setup form opens"
    fi
    kill "$camera_pid" 2>/dev/null
    wait "$camera_pid" 2>/dev/null
else
    fail "no right: the main window appears"
fi
kill "$torva_pid" 2>/dev/null
wait "$torva_pid" 2>/dev/null

W wineserver -k >/dev/null 2>&1
say "screenshots in $screens"
finish
