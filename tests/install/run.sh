#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack from the Linux build, checked with
# lintian (and `cmake --install` into a prefix, checked for the same files), installed on this
# machine with dpkg, then
#   - `torva --version` and `--help` from PATH print and end, without a display or a window;
#   - the menu entry and the metainfo pass desktop-file-validate and appstreamcli --pedantic;
#   - lintian --pedantic finds no error or warning and the program hardened; the control file
#     recommends xdg-utils and a Japanese font, and names the changelog's maintainer;
#   - the firewall files are read by the firewalls' own parsers, without a firewall daemon and
#     without changing any rule of this machine: ufw's `app info` and `--dry-run allow` on the
#     installed profile, and firewalld's service reader (python3-firewall) on the installed
#     service; the profile is the package's conffile;
#   - the installed program, started from PATH by an unprivileged user in a test network
#     (tests/net/netns.sh), binds UDP port 67 through the capability the package gave it and
#     lists a simulated camera (seen through a Qt plugin, list_reporter.cpp); started by its
#     full path, it keeps its log in the user's state folder and names the user's settings
#     file; with a state folder it cannot write, it tells so in one box and goes on listing;
#   - the package is removed and purged, and nothing of it is left.
#
#   tests/install/run.sh     needs root (dpkg, namespaces); skips when a torva package is
#                            already installed, so that a user's own installation is left alone
# Prints one line per check and "N passed, M failed"; exit code 0 when none failed.
set -u
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
build=${TORVA_LINUX_BUILD:-$top/build/linux}
plugins=${TORVA_PLUGIN_PATH:-$build/tests/install/plugins}
camera=${TORVA_SIM_CAMERA:-$build/tools/torva-sim-camera}

runner_need_root 'SKIP: the install test needs root (dpkg, network namespaces)'
runner_need_tools 'SKIP: the install test needs %s' dpkg cpack lintian setpriv ip ss getcap \
    desktop-file-validate appstreamcli ufw
# firewalld's own reader of service files, from its library: the daemon is not needed.
firewalld_python=/usr/bin/python3
"$firewalld_python" -c 'import firewall.core.io.service' 2>/dev/null ||
    runner_skip 'SKIP: the install test needs python3-firewall (scripts/setup.sh)'
if dpkg-query -W -f='${Status}' torva 2>/dev/null | grep -q 'installed'; then
    printf 'SKIP: a torva package is installed on this machine already\n'
    exit 77
fi
[ -f "$plugins/generic/libtorva_list_reporter.so" ] || { printf 'FAIL no list reporter plugin in %s\n' "$plugins"; exit 1; }

# shellcheck source=../check.sh
. "$top/tests/check.sh"

version=$(sed -n 's/^#define TORVA_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/torva_version.h")
work=$(mktemp -d /tmp/torva-install.XXXXXX)
chmod 755 "$work"
# The unprivileged user loads the plugin from here: the build tree may lie where only root
# can read (a checkout under /root, a private temporary directory).
cp -r "$plugins" "$work/plugins"
chmod -R a+rX "$work/plugins"
plugins=$work/plugins
tool_pid=
camera_pid=
. "$top/tests/net/netns.sh"
cleanup() {
    [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null
    # shellcheck disable=SC2086
    [ -n "$camera_pid" ] && kill $camera_pid 2>/dev/null
    torva_netns_down
    # Never leave the package behind, whatever failed.
    dpkg-query -W torva >/dev/null 2>&1 && dpkg --purge torva >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# --- The package ---
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    fail "cpack makes the package" "$(tail -3 "$work/cpack.log" | tr '\n' ' ')"
    finish
fi
deb=$(ls "$work"/package/torva_*.deb 2>/dev/null | head -n 1)
check "the package is torva_${version}_$(dpkg --print-architecture).deb" \
    test "$(basename "$deb")" = "torva_${version}_$(dpkg --print-architecture).deb"
depends=$(dpkg-deb -f "$deb" Depends)
say "  Depends: $depends"
# dpkg-shlibdeps found the libraries; only setcap's package is named by hand.
check "its dependencies are computed from the libraries (Qt, libc)" \
    sh -c "echo '$depends' | grep -q 'libqt6widgets6' && echo '$depends' | grep -q 'libc6 (>='"
check "it depends on libcap2-bin for setcap" sh -c "echo '$depends' | grep -q 'libcap2-bin'"
recommends=$(dpkg-deb -f "$deb" Recommends)
say "  Recommends: $recommends"
check "it recommends xdg-utils (Open Test Page) and a Japanese font" \
    test "$recommends" = "xdg-utils, fonts-noto-cjk | fonts-ipafont-gothic"
check "its control file names the home page" test -n "$(dpkg-deb -f "$deb" Homepage)"
# One maintainer: the control file's and the changelog's last entry's are the same address.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
changelog_by=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/torva/changelog.gz |
    gzip -dc | sed -n 's/^ -- \(.*>\)  .*$/\1/p' | head -n 1)
check "the changelog is signed by the control file's maintainer ($maintainer)" \
    test "$changelog_by" = "$maintainer"
lintian --no-cfg --pedantic --display-info --display-experimental --fail-on error,warning \
    "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
grep -E '^[EWIPX]:' "$work/lintian.txt" | sed 's/^/  lintian: /'
if [ "$lintian_status" -eq 0 ] && ! grep -qE '^[EW]:' "$work/lintian.txt"; then
    pass "lintian --pedantic reports no error and no warning"
else
    fail "lintian --pedantic reports no error and no warning" "$(grep -E '^[EW]:' "$work/lintian.txt" | tr '\n' ' ')"
fi
# The hardening lintian looks for in the program: bound at start-up, fortified libc calls.
check "lintian finds the program hardened (bindnow, fortify, PIE)" \
    sh -c "! grep -q 'hardening-no-' '$work/lintian.txt'"

# --- cmake --install into a prefix: the same files, for those who do not use the package ---
prefix=$work/prefix
ufw_profile=/etc/ufw/applications.d/torva
profile_before=$([ -e "$ufw_profile" ] && echo present || echo absent)
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    absent=
    for path in bin/torva share/applications/org.torva.Torva.desktop \
        share/metainfo/org.torva.Torva.metainfo.xml share/man/man1/torva.1.gz \
        share/icons/hicolor/16x16/apps/torva.png share/icons/hicolor/256x256/apps/torva.png \
        share/doc/torva/copyright etc/ufw/applications.d/torva \
        lib/firewalld/services/torva.xml; do
        [ -f "$prefix/$path" ] || absent="$absent $path"
    done
    if [ -z "$absent" ]; then
        pass "cmake --install puts the program, menu entry, icons and metainfo into a prefix"
    else
        fail "cmake --install puts the program, menu entry, icons and metainfo into a prefix" "missing$absent"
    fi
    profile_after=$([ -e "$ufw_profile" ] && echo present || echo absent)
    check "cmake --install into a prefix leaves $ufw_profile alone (it was $profile_before)" \
        test "$profile_after" = "$profile_before"
else
    fail "cmake --install into a prefix" "$(tail -3 "$work/install.log" | tr '\n' ' ')"
fi

# --- Installed ---
if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    fail "dpkg installs the package" "$(tail -3 "$work/dpkg.log" | tr '\n' ' ')"
    finish
fi
pass "dpkg installs the package"
dpkg -L torva | sort >"$work/files.txt"
check "torva is on PATH as /usr/bin/torva" test "$(command -v torva)" = /usr/bin/torva
caps=$(getcap /usr/bin/torva)
say "  $caps"
check "the post-install script gave it cap_net_bind_service and nothing else" \
    sh -c "echo '$caps' | grep -qE '^/usr/bin/torva cap_net_bind_service=ep$'"

# As a user would type them, from PATH, with no display at all: a window would fail here.
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups env -u DISPLAY -u WAYLAND_DISPLAY \
    QT_QPA_PLATFORM=xcb PATH=/usr/bin:/bin HOME="$work" "$@"; }
got=$(cd "$work" && as_user timeout 10 torva --version 2>&1)
check "torva --version prints \"torva $version\" and ends" test "$got" = "torva $version"
got=$(cd "$work" && as_user timeout 10 torva --help 2>&1)
status=$?
if [ "$status" -eq 0 ] && [ "$(printf '%s\n' "$got" | head -n 1)" = "Usage: torva [--help | --version]" ]; then
    pass "torva --help prints the usage and ends"
else
    fail "torva --help prints the usage and ends" "status $status: $(printf '%s' "$got" | head -n 2 | tr '\n' ' ')"
fi

got=$(cd "$work" && as_user timeout 10 torva --bogus 2>&1)
status=$?
if [ "$status" -eq 2 ] && [ "$got" = "torva: unrecognized option '--bogus'
Try 'torva --help' for more information." ]; then
    pass "torva --bogus is refused with exit 2"
else
    fail "torva --bogus is refused with exit 2" "status $status: $(printf '%s' "$got" | tr '\n' ' ')"
fi

desktop=/usr/share/applications/org.torva.Torva.desktop
metainfo=/usr/share/metainfo/org.torva.Torva.metainfo.xml
if desktop-file-validate "$desktop" >"$work/dfv.txt" 2>&1 && ! grep -q 'error' "$work/dfv.txt"; then
    pass "desktop-file-validate accepts the menu entry"
else
    fail "desktop-file-validate accepts the menu entry" "$(tr '\n' ' ' <"$work/dfv.txt")"
fi
# --no-net: the home page and the screenshots' addresses are not fetched.
if appstreamcli validate --pedantic --no-net "$metainfo" >"$work/as.txt" 2>&1 &&
    ! grep -qE '^[EW]:' "$work/as.txt"; then
    pass "appstreamcli validate --pedantic accepts the metainfo, no error or warning"
else
    fail "appstreamcli validate --pedantic accepts the metainfo, no error or warning" "$(tr '\n' ' ' <"$work/as.txt")"
fi
check "the metainfo names a home page, a developer and screenshots" \
    sh -c "grep -q '<url type=\"homepage\">https\?://' '$metainfo' && grep -q '<developer id=' '$metainfo' &&
        grep -q '<image>https\?://.*/docs/screenshots/linux-main-en.png</image>' '$metainfo'"
# --- The firewall files, as ufw and firewalld read them ---
conffiles=$(dpkg-query -W -f='${Conffiles}' torva | awk 'NF { print $1 }')
check "the ufw profile is the package's one conffile" test "$conffiles" = "$ufw_profile"
info=$(ufw app info torva 2>&1)
status=$?
say "$(printf '%s\n' "$info" | sed 's/^/  ufw: /')"
if [ "$status" -eq 0 ] && printf '%s\n' "$info" | grep -qx 'Profile: torva' &&
    [ "$(printf '%s\n' "$info" | sed -n '/^Port/,$p' | sed 1d | tr -d ' ' | sed '/^$/d')" = 67/udp ]; then
    pass "ufw app info torva reads the installed profile: port 67/udp and nothing else"
else
    fail "ufw app info torva reads the installed profile: port 67/udp and nothing else" \
        "status $status: $(printf '%s' "$info" | tr '\n' ' ')"
fi
# The rules `ufw allow torva` would add, printed and not applied (nothing of this machine's
# firewall changes): UDP 67 in, accepted.
rules=$(ufw --dry-run allow torva 2>&1)
if printf '%s\n' "$rules" | grep -q -- "^-A ufw-user-input -p udp --dport 67 -j ACCEPT -m comment --comment 'dapp_torva'$"; then
    pass "ufw allow torva accepts UDP port 67 in (dry run)"
else
    fail "ufw allow torva accepts UDP port 67 in (dry run)" \
        "$(printf '%s\n' "$rules" | grep -E 'ERROR|ufw-user-input' | tr '\n' ' ')"
fi
# firewalld's own reader, as the daemon loads /usr/lib/firewalld/services: a bad element, port
# or protocol is an error there.
service=$("$firewalld_python" - 2>&1 <<'PYTHON'
from firewall.core.io.service import service_reader
s = service_reader("torva.xml", "/usr/lib/firewalld/services")
print(s.name, s.short, s.ports, s.protocols, s.source_ports, bool(s.description))
PYTHON
)
say "  firewalld: $(printf '%s' "$service" | tail -n 1)"
check "firewalld reads the installed service torva: port 67/udp and nothing else" \
    test "$service" = "torva TORVA [('67', 'udp')] [] [] True"

check "the menu entry starts torva with the torva icon" \
    sh -c "grep -qx 'Exec=torva' '$desktop' && grep -qx 'Icon=torva' '$desktop'"
missing=
for size in 16 22 24 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x$size/apps/torva.png
    [ "$(file -b "$icon" 2>/dev/null | grep -o "$size x $size")" = "$size x $size" ] || missing="$missing $size"
done
check "the icon is installed in the hicolor sizes 16 to 256" test -z "$missing"

# --- Started by an unprivileged user, in a test network with a camera ---
torva_netns_up "torva-inst-$$" || { fail "the test network comes up"; exit 1; }
run=$work/run
mkdir -p "$run" && chown nobody:nogroup "$run"
# The user's settings file, as the user would put it: its mask is the one offered.
mkdir -p "$run/config/torva"
printf '[torva]\nsubnetmask=255.255.255.0\n' >"$run/config/torva/torva.INI"
chown -R nobody:nogroup "$run/config"
# The installed program by its full path, as nobody, in the tool's namespace; `state` is the
# user's state folder, the rows and boxes go to files named after `tag`.
start_tool() { # state tag
    ip netns exec "$TORVA_NS_TOOL" setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$run" XDG_RUNTIME_DIR="$run" XDG_STATE_HOME="$1" \
        XDG_CONFIG_HOME="$run/config" QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$plugins" \
        QT_QPA_GENERIC_PLUGINS="torvalistreporter:$run/$2.txt" \
        sh -c "cd '$run' && exec /usr/bin/torva" >"$work/tool-$2.log" 2>&1 &
    tool_pid=$!
    # The socket on port 67 and the process that holds it, found by the socket's inode in every
    # process's open files, as the program's own port-cause code finds it: ss names a holder
    # only when it read the process's files after the socket was made, which a loaded machine
    # does not promise.
    bound= holder_pid= holder=
    for _ in $(seq 100); do
        bound=$(ip netns exec "$TORVA_NS_TOOL" ss -H -ulnpe 'sport = :67' 2>/dev/null)
        inode=$(printf '%s\n' "$bound" | sed -n 's/.* ino:\([0-9][0-9]*\).*/\1/p' | head -n 1)
        if [ -n "$inode" ] && [ "$inode" != 0 ]; then
            holder_pid=$(socket_holder "$inode")
            [ -n "$holder_pid" ] && holder=$(cat "/proc/$holder_pid/comm" 2>/dev/null) && break
        fi
        sleep 0.1
    done
}
socket_holder() { # inode: the first process with the socket open
    for fd in /proc/[0-9]*/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$1]" ] || continue
        pid=${fd#/proc/}
        printf '%s\n' "${pid%%/*}"
        return 0
    done
}
start_camera() { # mac
    ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$1" --interface "$TORVA_CAMERA_IF" \
        --user admin --password secret --interval-ms 500 --duration-s 60 >>"$work/camera.log" 2>&1 &
    camera_pid="$camera_pid $!"
}
listed() { # mac tag
    for _ in $(seq 200); do
        grep -qx "$1	$TORVA_CAMERA_ADDR" "$run/$2.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
stop_all() {
    # shellcheck disable=SC2086
    [ -n "$camera_pid" ] && kill $camera_pid 2>/dev/null
    # shellcheck disable=SC2086
    [ -n "$camera_pid" ] && wait $camera_pid 2>/dev/null
    camera_pid=
    kill "$tool_pid" 2>/dev/null
    wait "$tool_pid" 2>/dev/null
    tool_pid=
}

start_tool "$run/state" rows
say "  ${bound:-nothing on port 67}"
say "  held by: ${holder:-nobody found} ${holder_pid:+(pid $holder_pid)}"
check "the installed program binds UDP port 67" test "$holder" = torva
user=$(ps -o user= -p "${holder_pid:-$tool_pid}" 2>/dev/null | tr -d ' ')
check "it runs as the unprivileged user (nobody), not as root" test "$user" = nobody

mac=00-0A-1B-2D-3E-4F
start_camera "$mac"
if listed "$mac" rows; then
    pass "it lists the simulated camera ($mac, $TORVA_CAMERA_ADDR)"
else
    fail "it lists the simulated camera" "rows: $(tr '\n' ' ' <"$run/rows.txt" 2>/dev/null); log: $(tail -3 "$work/tool-rows.log" | tr '\n' ' ')"
fi
check "its packet log lies in the user's state folder, not in the folder it was started from" \
    sh -c "test -s '$run/state/torva/TORVA.LOG' && ! test -e '$run/TORVA.LOG'"
check "the state folder it made is the user's alone (0700)" \
    test "$(stat -c '%a %U' "$run/state/torva" 2>/dev/null)" = "700 nobody"
check "no box while the log is written" test ! -s "$run/rows.txt.boxes"
stop_all

# The settings file in effect, as the program names it: the offer's mask comes from there.
got=$(cd "$run" && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin \
    HOME="$run" XDG_STATE_HOME="$run/state" XDG_CONFIG_HOME="$run/config" /usr/bin/torva --help)
says_line() { printf '%s\n' "$got" | grep -qxF -- "$1"; }
check "--help names the log in the state folder" says_line "  log:      $run/state/torva/TORVA.LOG"
check "--help names the user's settings file with section [torva]" \
    says_line "  settings: $run/config/torva/torva.INI [torva]"

# A state folder the user cannot write: one box naming the log, and the tool goes on.
mkdir -p "$run/locked/torva" && chown -R nobody:nogroup "$run/locked" && chmod 500 "$run/locked/torva"
start_tool "$run/locked" locked
start_camera "$mac"
listed "$mac" locked
boxes=0
for _ in $(seq 50); do
    boxes=$(wc -l <"$run/locked.txt.boxes" 2>/dev/null || echo 0)
    [ "$boxes" -ge 1 ] && break
    sleep 0.1
done
second=00-0A-1B-2D-3E-50
start_camera "$second"
if listed "$second" locked; then
    pass "with the log unwritable, a camera heard after the box is listed too"
else
    fail "with the log unwritable, a camera heard after the box is listed too" \
        "rows: $(tr '\n' ' ' <"$run/locked.txt" 2>/dev/null)"
fi
sleep 1
boxes=$(wc -l <"$run/locked.txt.boxes" 2>/dev/null || echo 0)
say "  box: $(head -n 1 "$run/locked.txt.boxes" 2>/dev/null)"
check "the unwritable log is told once in the run, naming its path" \
    sh -c "test '$boxes' -eq 1 && grep -qF '$run/locked/torva/TORVA.LOG' '$run/locked.txt.boxes'"
stop_all
torva_netns_down

# --- Removed ---
if dpkg -r torva >"$work/remove.log" 2>&1 && dpkg --purge torva >>"$work/remove.log" 2>&1; then
    pass "dpkg removes and purges the package"
else
    fail "dpkg removes and purges the package" "$(tail -3 "$work/remove.log" | tr '\n' ' ')"
fi
listing=$(dpkg -L torva 2>&1)
check "dpkg -L lists nothing of it any more" sh -c "echo '$listing' | grep -q 'is not installed'"
left=
while read -r path; do
    [ -f "$path" ] || [ -L "$path" ] && left="$left $path"
done <"$work/files.txt"
check "none of its $(wc -l <"$work/files.txt") paths' files is left" test -z "$left"

finish
