#!/usr/bin/env bash
# What a Windows user downloads, checked: the release TORVA.EXE's size and imports, its
# VERSIONINFO and manifest read back from the file under Wine, and the main window, the setup
# form and the batch form at 96, 144 and 192 DPI (Wine's LogPixels) in English and Japanese, the
# batch's summary at 144 and 192: every control inside its window, every text fitting its
# control, the side picture at its size for the DPI.
# Screenshots, one per window, DPI and language, go to $TORVA_WINE_SCREENS/dpi (default
# build/win32/wine-screens/dpi). The windows run in a throw-away test network
# (tests/net/netns.sh) with a simulated camera, so that the setup form can be opened.
#
#   tests/wine/release.sh      needs root (network namespaces, port 67), wine, Xvfb, ImageMagick
# Prints one line per check and "N passed, M failed"; exit code 0 when none failed.
set -u
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
build=${TORVA_WIN32_BUILD:-$top/build/win32}
screens=${TORVA_WINE_SCREENS:-$build/wine-screens}/dpi
camera=${TORVA_SIM_CAMERA:-$top/build/linux/tools/torva-sim-camera}

runner_need_root 'SKIP: the Wine release tests need root (network namespaces, port 67)'
runner_need_tools 'SKIP: the Wine release tests need %s' wine Xvfb import convert ip \
    x86_64-w64-mingw32-objdump
[ -x "$camera" ] || runner_skip "SKIP: no simulated camera at $camera"

# shellcheck source=../check.sh
. "$top/tests/check.sh"
# shellcheck source=wine_env.sh
. "$top/tests/wine/wine_env.sh"

wine_build
exe=$build/platform/win32/TORVA.EXE
driver_exe=$build/tests/wine/torva_driver.exe
checker_exe=$build/tests/wine/torva_check_release.exe
version=$(sed -n 's/^#define TORVA_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/torva_version.h")
mkdir -p "$screens"

# --- The files themselves: what the release build is ---
# TORVA.EXE and the console program torva-cli.exe: each small, stripped, and importing only
# Windows' own DLLs, which every supported Windows has; nothing to ship beside them.
check_release_file() {  # path name
    local file=$1 name=$2 size imports others
    size=$(stat -c %s "$file")
    say "$name: $size bytes ($((size / 1024)) KiB)"
    check "$name is at most 300 KiB" [ "$size" -le $((300 * 1024)) ]
    if x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug\|\.stab'; then
        fail "$name is stripped" "it has debugging sections"
    elif [ "$(x86_64-w64-mingw32-objdump -t "$file" | grep -c '^\[')" -ne 0 ]; then
        fail "$name is stripped" "it has a symbol table"
    else
        pass "$name is stripped"
    fi
    imports=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort)
    say "imports: $(echo $imports)"
    others=$(echo "$imports" | grep -vxE 'KERNEL32.DLL|USER32.DLL|GDI32.DLL|COMCTL32.DLL|COMDLG32.DLL|SHELL32.DLL|WS2_32.DLL|IPHLPAPI.DLL|MSVCRT.DLL|ADVAPI32.DLL|WSOCK32.DLL')
    if [ -n "$imports" ] && [ -z "$others" ]; then
        pass "$name imports system DLLs only"
    else
        fail "$name imports system DLLs only" "also $(echo $others)"
    fi
}
check_release_file "$exe" TORVA.EXE
check_release_file "$build/platform/win32/torva-cli.exe" torva-cli.exe

# The zip a user downloads, made by CPack from this tree.
zipdir=$(mktemp -d /tmp/torva-zip.XXXXXX)
if (cd "$build" && cpack -G ZIP -B "$zipdir" >/dev/null 2>&1) &&
    zip=$(ls "$zipdir"/TORVA-"$version"-win64.zip 2>/dev/null); then
    listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
    want="TORVA-$version-win64/LICENSE.txt TORVA-$version-win64/README.txt TORVA-$version-win64/TORVA.EXE TORVA-$version-win64/torva-cli.exe "
    if [ "$listed" = "$want" ]; then pass "the zip holds TORVA.EXE, torva-cli.exe, README.txt and LICENSE.txt"; else fail "the zip holds TORVA.EXE, torva-cli.exe, README.txt and LICENSE.txt" "it holds $listed"; fi
    unzip -p "$zip" "TORVA-$version-win64/README.txt" >"$zipdir/README.txt"
    # The Windows user's README, not the developers': how to install and start it, the
    # firewall, the files beside it and what crosses the network.
    if head -c 3 "$zipdir/README.txt" | od -An -tx1 | grep -q 'ef bb bf' &&
        grep -q $'^## Install\r$' "$zipdir/README.txt" &&
        grep -q $'^## The firewall\r$' "$zipdir/README.txt" &&
        grep -q $'^## Security\r$' "$zipdir/README.txt" &&
        ! grep -q '^## Quick start' "$zipdir/README.txt" &&
        ! grep -qv $'\r$' "$zipdir/README.txt"; then
        pass "its README.txt is the Windows user's README as text with Windows line ends"
    else
        fail "its README.txt is the Windows user's README as text with Windows line ends"
    fi
else
    fail "CPack makes the zip"
fi
rm -rf "$zipdir"

# --- The test network, the display and the Wine prefix, all removed on exit ---
camera_pid=
many_pid=
refusing_pid=
cleanup() {
    [ -n "$camera_pid" ] && kill "$camera_pid" 2>/dev/null
    [ -n "$many_pid" ] && kill "$many_pid" 2>/dev/null
    [ -n "$refusing_pid" ] && kill "$refusing_pid" 2>/dev/null
    wine_down
}
wine_up "torva-wrel-$$" /tmp/torva-wine-release.XXXXXX cleanup
ip -n "$TORVA_NS_TOOL" route add 255.255.255.255/32 dev "$TORVA_TOOL_IF"

# Displays from 141 on: run.sh takes its own from 91, and both may run at once. Room for the
# main window at 200 %.
wine_display 141 190 1600x1200

# A locale folder of its own: run.sh may be making its copy at the same moment.
wine_locales "$build/wine-locale-release"

checker() { W timeout 60 wine "$checker_exe" "$@"; }
wine_prefix 1600x1200

# --- VERSIONINFO and manifest, read back as Windows reads them ---
if checker version "$(W winepath -w "$app/TORVA.EXE" 2>/dev/null)" >"$work/version.txt" 2>&1; then
    tr -d '\r' <"$work/version.txt" >"$work/version.clean"
    sed 's/^/  /' "$work/version.clean"
    has() { grep -qxF "$1" "$work/version.clean"; }
    check "VERSIONINFO: fixed version $version.0" has "fixed $version.0"
    check "VERSIONINFO: English and Japanese translations" \
        sh -c "grep -qx 'translation 040904B0' '$work/version.clean' && grep -qx 'translation 041104B0' '$work/version.clean'"
    for block in 040904B0 041104B0; do
        check "VERSIONINFO $block: product name" has "$block ProductName=TORVA"
        check "VERSIONINFO $block: version $version" has "$block ProductVersion=$version"
        check "VERSIONINFO $block: file version $version" has "$block FileVersion=$version"
        check "VERSIONINFO $block: copyright" grep -qE "^$block LegalCopyright=Copyright \(C\) 20[0-9]{2} " "$work/version.clean"
    done
    check "VERSIONINFO 040904B0: English description" has "040904B0 FileDescription=LX-70/LX-70S IP Installer"
    check "VERSIONINFO 041104B0: Japanese description" has "041104B0 FileDescription=LX-70/LX-70S IPインストーラ"
else
    fail "VERSIONINFO can be read" "$(tr '\n' ' ' <"$work/version.txt")"
fi
if checker manifest "$(W winepath -w "$app/TORVA.EXE" 2>/dev/null)" >"$work/manifest.xml" 2>&1; then
    m() { grep -qF "$1" "$work/manifest.xml"; }
    check "manifest: supportedOS Windows 7" m '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'
    check "manifest: supportedOS Windows 8" m '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}'
    check "manifest: supportedOS Windows 8.1" m '{1f676c76-80e1-4239-95bb-83d0f6d0da78}'
    check "manifest: supportedOS Windows 10 and 11" m '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'
    check "manifest: per-monitor v2 DPI awareness" m '>PerMonitorV2, PerMonitor</dpiAwareness>'
    check "manifest: per-monitor DPI for Windows 8.1" m '>true/pm</dpiAware>'
    check "manifest: version $version.0" m "version=\"$version.0\" processorArchitecture=\"*\" name=\"Torva.IpInstaller\""
    check "manifest: common controls 6" m 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'
else
    fail "the manifest can be read" "$(tr '\n' ' ' <"$work/manifest.xml")"
fi
W wineserver -k >/dev/null 2>&1
W timeout 30 wineserver -w >/dev/null 2>&1

# --- The windows at each DPI, in both languages ---
text_of() {  # id lang: the string table's text
    python3 "$top/tests/wine/string_text.py" "$1" "$2"
}

# A screenshot of the window whose place the checker printed in $1.
shot() {  # layout-file name
    local x y w h
    read -r _ x y w h < <(grep '^window ' "$1" | tr -d '\r')
    import -display "$display" -window root -crop "${w}x${h}+${x}+${y}" +repage \
        "$screens/$2.png" 2>/dev/null
}

# Whether the side picture on screen is bitmap 112 drawn sharp at its size: close to the bitmap
# reduced to that size by ImageMagick (normalised RMSE under 0.06: the same picture), and with
# as much fine detail (the spread of a Laplacian filter's response, at least 95 % of the
# reduced bitmap's). The former 120 x 264 bitmap enlarged keeps 87 % of that detail at 150 % and
# 55 to 69 % at 200 % (measured); the detail of this bitmap enlarged from 96 DPI is printed
# beside each result for comparison.
rmse() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p'; }
detail() { convert "$1" -colorspace gray -morphology Convolve Laplacian:0 -format '%[fx:standard_deviation]' info:; }
sharpness() {  # layout-file screenshot-name check-name
    local pw ph px py
    read -r _ pw ph px py < <(grep '^picture ' "$1" | tr -d '\r')
    [ -n "${py:-}" ] || { fail "$3: the side picture is drawn sharp" "no picture"; return; }
    convert "$screens/$2.png" -crop "${pw}x${ph}+${px}+${py}" +repage "$work/drawn.png"
    convert "$top/res/side_picture.bmp" -resize "${pw}x${ph}!" "$work/reference.png"
    convert "$top/res/side_picture.bmp" -resize 120x264! -resize "${pw}x${ph}!" "$work/enlarged.png"
    local distance drawn reference enlarged
    distance=$(rmse "$work/drawn.png" "$work/reference.png")
    drawn=$(detail "$work/drawn.png")
    reference=$(detail "$work/reference.png")
    enlarged=$(detail "$work/enlarged.png")
    local figures="RMSE ${distance:-?}; detail ${drawn:-?} against ${reference:-?} reduced, ${enlarged:-?} if enlarged from 96 DPI"
    if python3 -c "import sys; r, d, f = map(float, sys.argv[1:]); sys.exit(0 if r < 0.06 and d >= 0.95 * f else 1)" \
        "${distance:-1}" "${drawn:-0}" "${reference:-1}"; then
        pass "$3: the side picture is drawn sharp ($figures)"
    else
        fail "$3: the side picture is drawn sharp" "$figures"
    fi
}

# The window `title` as the checker measures it, in the language's $font at $points, into
# `layout-file`: every control inside the window, every text fitting its control.
check_layout() {  # layout-file title check-name
    if checker layout "$2" "$font" "$points" >"$1" 2>&1; then
        pass "$3: every control inside, every text fits"
    else
        fail "$3: every control inside, every text fits" \
            "$(grep -E '^(outside|clipped|overlap|check)' "$1" | tr -d '\r' | tr '\n' ' ')"
    fi
}

mac=00-0A-1B-2D-3E-4F
ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$mac" --interface "$TORVA_CAMERA_IF" \
    --user admin --password secret --interval-ms 1000 --duration-s 600 >"$work/camera.log" 2>&1 &
camera_pid=$!
# Forty more devices, from a 15-character address, sorted after the first camera: the list
# needs its vertical scroll bar.
many_base=00-0A-1B-2D-40-00
many_addr=192.168.177.200
ip -n "$TORVA_NS_BARE_CAMERA" addr add "$many_addr/24" dev "$TORVA_CAMERA_IF"
ip -n "$TORVA_NS_BARE_CAMERA" route add 255.255.255.255/32 dev "$TORVA_CAMERA_IF" 2>/dev/null
ip netns exec "$TORVA_NS_BARE_CAMERA" "$camera" --mac "$many_base" --devices 40 \
    --interface "$TORVA_CAMERA_IF" --interval-ms 1000 --duration-s 600 --quiet \
    >"$work/many.log" 2>&1 &
many_pid=$!
# A camera whose password is another: a batch of it ends in a summary with a failed row. It asks
# again a second after its refusal, so it stays listed for the next start.
refusing_mac=00-0A-1B-2D-3E-50
ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$refusing_mac" --interface "$TORVA_CAMERA_IF" \
    --user admin --password other --interval-ms 1000 --ack-wait-ms 1000 --duration-s 900 \
    --http-port 8081 --quiet >"$work/refusing.log" 2>&1 &
refusing_pid=$!

declare -A main_width client_size
for dpi in 96 144 192; do
    W wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    W wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    # The DPI is read when the Wine server and its desktop start.
    wine_restart
    for lang in en ja; do
        ui_lang=C.UTF-8
        font="MS Sans Serif"
        points=8
        setup_title="Setup IP Address"
        batch_title="Set Up Several Cameras"
        summary_title="Set Up Several Cameras: Result"
        if [ "$lang" = ja ]; then
            ui_lang=ja_JP.UTF-8
            font="MS UI Gothic"
            points=10
            setup_title="IPアドレス設定"
            batch_title="複数台のIPアドレス設定"
            summary_title="複数台のIPアドレス設定: 結果"
        fi
        title=$(text_of 102 "$lang")
        (cd "$app" && W timeout 120 wine TORVA.EXE >/dev/null 2>&1) &
        torva_pid=$!
        if ! driver wait "$title" 30000 >/dev/null; then
            fail "$dpi DPI $lang: the main window appears"
            kill "$torva_pid" 2>/dev/null
            continue
        fi
        driver wait-row "$title" "$mac" "$TORVA_CAMERA_ADDR" 20000 >/dev/null
        # 41 rows: the vertical scroll bar shows, and the columns fit beside it.
        if fit=$(driver list-fit "$title" 41 20000); then
            pass "$dpi DPI $lang: 41 rows, no horizontal scroll bar, every text whole ($(echo $fit | tr -d '\r'))"
        else
            fail "$dpi DPI $lang: 41 rows, no horizontal scroll bar, every text whole" "$(echo $fit | tr -d '\r')"
        fi
        # The whole row is the target: a click on an address selects its row.
        check "$dpi DPI $lang: a click on the address of row 3 selects the row" \
            driver click-cell "$title" 3 1
        driver select "$title" 0 >/dev/null
        sleep 0.5
        layout=$work/main_${lang}_$dpi.txt
        check_layout "$layout" "$title" "$dpi DPI $lang: main window"
        say "  $(grep -E '^(dpi|client|system font|picture)' "$layout" | tr -d '\r' | tr '\n' ' ')"
        got_dpi=$(sed -n 's/^dpi \([0-9]*\).*/\1/p' "$layout")
        check "$dpi DPI $lang: the window runs at $dpi DPI" [ "${got_dpi:-0}" = "$dpi" ]
        # The picture grows as the dialog does (the smaller of its width's and its height's
        # growth against 96 DPI, so that it keeps its place); at 96 DPI it is its layout size.
        read -r pw ph < <(sed -n 's/^picture \([0-9]*\) \([0-9]*\).*/\1 \2/p' "$layout" | tr -d '\r')
        read -r cw ch < <(sed -n 's/^client \([0-9]*\) \([0-9]*\).*/\1 \2/p' "$layout" | tr -d '\r')
        if [ "$dpi" = 96 ]; then
            picture_ok=$([ "${pw:-0}x${ph:-0}" = 120x264 ] && echo 1)
            client_size[$lang]="$cw $ch"
        else
            read -r cw96 ch96 <<<"${client_size[$lang]:-0 0}"
            # growth = min(cw/cw96, ch/ch96); the picture's ph/264 within 4 % of it.
            if [ $((cw * ch96)) -le $((ch * cw96)) ]; then grow=$cw; base=$cw96; else grow=$ch; base=$ch96; fi
            picture_ok=$([ "${base:-0}" -gt 0 ] && [ $((ph * base * 100)) -ge $((264 * grow * 96)) ] &&
                [ $((ph * base * 100)) -le $((264 * grow * 104)) ] && echo 1)
        fi
        if [ -n "$picture_ok" ]; then
            pass "$dpi DPI $lang: the side picture is ${pw}x$ph, as the dialog grows"
        else
            fail "$dpi DPI $lang: the side picture is ${pw}x$ph, as the dialog grows" \
                "the window's client area is ${cw:-?}x${ch:-?} (${client_size[$lang]:-?} at 96 DPI)"
        fi
        main_width[$lang$dpi]=$(sed -n 's/^client \([0-9]*\) .*/\1/p' "$layout")
        shot "$layout" "main_${lang}_$dpi"
        sharpness "$layout" "main_${lang}_$dpi" "$dpi DPI $lang"
        # The hint, which only a run with nothing heard shows, put in its place for its fit.
        driver set-text "$title" 1015 "$(text_of 4021 "$lang")" >/dev/null
        layout=$work/hint_${lang}_$dpi.txt
        check_layout "$layout" "$title" "$dpi DPI $lang: main window with the hint"
        shot "$layout" "hint_${lang}_$dpi"
        driver set-text "$title" 1015 "" >/dev/null

        if driver click "$title" 1013 >/dev/null && driver wait "$setup_title" 30000 >/dev/null; then
            layout=$work/setup_${lang}_$dpi.txt
            check_layout "$layout" "$setup_title" "$dpi DPI $lang: setup form"
            shot "$layout" "setup_${lang}_$dpi"
            driver click "$setup_title" 2 >/dev/null
            driver gone "$setup_title" 10000 >/dev/null
        else
            fail "$dpi DPI $lang: the setup form opens"
        fi
        # The batch form: every control inside, every text fitting, the check list's texts
        # whole. At 144 and 192 DPI a batch of the camera that refuses the password, for the
        # summary with a failed row (96 DPI is the Wine suite's, run.sh).
        if driver click "$title" 1014 >/dev/null && driver wait "$batch_title" 10000 >/dev/null; then
            layout=$work/batch_${lang}_$dpi.txt
            check_layout "$layout" "$batch_title" "$dpi DPI $lang: batch form"
            if fit=$(driver table-fit "$batch_title" 1020 2>&1); then
                pass "$dpi DPI $lang: the batch form's check list fits its texts"
            else
                fail "$dpi DPI $lang: the batch form's check list fits its texts" "$(echo $fit | tr -d '\r')"
            fi
            shot "$layout" "batch_${lang}_$dpi"
            if [ "$dpi" != 96 ]; then
                driver click "$batch_title" 1051 >/dev/null
                refusing_row=$(driver checks "$batch_title" 1020 | tr -d '\r' |
                    awk -F '\t' -v mac="$refusing_mac" '$1 == mac { print NR - 1; exit }')
                driver set-check "$batch_title" 1020 "${refusing_row:-1}" 1 >/dev/null
                driver set-address "$batch_title" 1021 "$TORVA_SUBNET_PREFIX.$((dpi / 2 + ${#lang}))"
                driver set-text "$batch_title" 1022 admin >/dev/null
                driver set-text "$batch_title" 1023 secret >/dev/null
                driver click "$batch_title" 1 >/dev/null
                if driver wait "$summary_title" 60000 >/dev/null; then
                    sleep 0.5
                    layout=$work/summary_${lang}_$dpi.txt
                    check_layout "$layout" "$summary_title" "$dpi DPI $lang: batch summary"
                    for table in 1034 1037; do
                        if fit=$(driver table-fit "$summary_title" "$table" 2>&1); then
                            pass "$dpi DPI $lang: the summary's table $table fits its texts"
                        else
                            fail "$dpi DPI $lang: the summary's table $table fits its texts" "$(echo $fit | tr -d '\r')"
                        fi
                    done
                    driver select-rows "$summary_title" 1034 0 >/dev/null
                    sleep 0.3
                    layout=$work/summary_selected_${lang}_$dpi.txt
                    check_layout "$layout" "$summary_title" "$dpi DPI $lang: batch summary, its row selected"
                    shot "$layout" "summary_${lang}_$dpi"
                    driver click "$summary_title" 1 >/dev/null
                    driver gone "$summary_title" 10000 >/dev/null
                else
                    fail "$dpi DPI $lang: the batch of the refusing camera ends in its summary"
                fi
            else
                driver click "$batch_title" 2 >/dev/null
                driver gone "$batch_title" 10000 >/dev/null
            fi
        else
            fail "$dpi DPI $lang: the batch form opens"
        fi
        driver click "$title" 2 >/dev/null
        for _ in $(seq 100); do kill -0 "$torva_pid" 2>/dev/null || break; sleep 0.1; done
        kill "$torva_pid" 2>/dev/null
        wait "$torva_pid" 2>/dev/null
    done
done
# The dialogs scale through their dialog units: the window grows with the DPI.
for lang in en ja; do
    w96=${main_width[${lang}96]:-0}
    for dpi in 144 192; do
        w=${main_width[$lang$dpi]:-0}
        # Within 10 % of the DPI's ratio: fonts round to whole pixels.
        if [ "$w96" -gt 0 ] && [ $((w * 96 * 10)) -ge $((w96 * dpi * 9)) ] &&
            [ $((w * 96 * 10)) -le $((w96 * dpi * 11)) ]; then
            pass "$lang: the main window at $dpi DPI is $w px wide ($w96 at 96)"
        else
            fail "$lang: the main window at $dpi DPI is $w px wide ($w96 at 96)"
        fi
    done
done

# A camera heard and then silent for more than 60 s: greyed in the batch form, "not heard since
# HH:MM" beside its address, and not checked (192 DPI, English; the Qt GUI tests hold both
# languages at scale 1 and 2, and the unit tests the 60 s edge).
silent_mac=00-0A-1B-2D-3E-51
ui_lang=C.UTF-8
font="MS Sans Serif"
points=8
title=$(text_of 102 en)
batch_title="Set Up Several Cameras"
(cd "$app" && W timeout 180 wine TORVA.EXE >/dev/null 2>&1) &
torva_pid=$!
if driver wait "$title" 30000 >/dev/null; then
    ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$silent_mac" --interface "$TORVA_CAMERA_IF" \
        --interval-ms 500 --duration-s 2 --http-port 8082 --quiet >"$work/silent.log" 2>&1
    if driver wait-row "$title" "$silent_mac" "$TORVA_CAMERA_ADDR" 5000 >/dev/null; then
        sleep 62
        if driver click "$title" 1014 >/dev/null && driver wait "$batch_title" 10000 >/dev/null; then
            driver checks "$batch_title" 1020 | tr -d '\r' >"$work/silent_checks.txt"
            if grep -qxE "$silent_mac	$TORVA_CAMERA_ADDR, not heard since [0-2][0-9]:[0-5][0-9]	0" \
                "$work/silent_checks.txt" && grep -qx "$mac	$TORVA_CAMERA_ADDR	1" "$work/silent_checks.txt"; then
                pass "192 DPI en: a camera silent for over 60 s is listed unchecked, with the time it was heard"
            else
                fail "192 DPI en: a camera silent for over 60 s is listed unchecked, with the time it was heard" \
                    "$(head -4 "$work/silent_checks.txt" | tr '\n\t' '; ')"
            fi
            if fit=$(driver table-fit "$batch_title" 1020 2>&1); then
                pass "192 DPI en: the silent camera's note fits its column"
            else
                fail "192 DPI en: the silent camera's note fits its column" "$(echo $fit | tr -d '\r')"
            fi
            layout=$work/batch_silent.txt
            check_layout "$layout" "$batch_title" "192 DPI en: batch form with a silent camera"
            shot "$layout" "batch_silent_en_192"
            driver click "$batch_title" 2 >/dev/null
            driver gone "$batch_title" 10000 >/dev/null
        else
            fail "192 DPI en: the batch form opens with a silent camera"
        fi
    else
        fail "192 DPI en: the camera that falls silent is listed"
    fi
    driver click "$title" 2 >/dev/null
else
    fail "192 DPI en: the main window appears for the silent camera"
fi
for _ in $(seq 100); do kill -0 "$torva_pid" 2>/dev/null || break; sleep 0.1; done
kill "$torva_pid" 2>/dev/null
wait "$torva_pid" 2>/dev/null

W wineserver -k >/dev/null 2>&1
say "screenshots in $screens"
finish
