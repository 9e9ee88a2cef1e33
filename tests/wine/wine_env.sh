# shellcheck shell=bash
# What the Wine test scripts (run.sh, release.sh) set up alike, sourced by both after they
# define say(): the build of TORVA.EXE, the test network (tests/net/netns.sh), a display of their
# own on Xvfb, a copy of the Japanese locale and a fresh Wine prefix with one virtual desktop,
# all removed on exit.
# Each script keeps its own names, display numbers, screen size and locale folder, and sets
# $exe (TORVA.EXE) and $driver_exe (torva_driver.exe) before it calls wine_prefix or driver.
# bench/win32_list.sh takes the test network, the display and the work folder from here, and
# makes a prefix of its own.
# shellcheck disable=SC2154  # exe and driver_exe: the sourcing script's

# shellcheck source=../net/netns.sh
. "$(dirname "${BASH_SOURCE[0]}")/../net/netns.sh"

# TORVA.EXE and the test programs built in $build, which is configured first where it is not.
# One build at a time: the suites that run TORVA.EXE may start together (ctest -j), and two
# configures of one tree write the same files. The lock is a file beside the tree.
wine_build() {
    mkdir -p "$(dirname "$build")"
    (
        flock 9 || exit 1
        if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
            cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null || exit 1
        fi
        cmake --build "$build" >/dev/null
    ) 9>"$build.lock" || { say "FAIL cannot build $build"; exit 1; }
}

# Wine picks the user interface language from the locale, which must exist: a private copy in
# `dir`, named in $locales.
wine_locales() {  # dir
    locales=$1
    if [ ! -d "$locales/ja_JP.UTF-8" ]; then
        mkdir -p "$locales" && localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" 2>/dev/null
    fi
}

# What wine_up made: the display, the test network and the work folder.
wine_down() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    torva_netns_down
    rm -rf "$work"
}

# A work folder ($work) from `template` for mktemp, and the test network `name`; `on_exit`
# (wine_down or a function that calls it) runs when the script ends. TORVA_NETNS_LINKS is
# passed on to torva_netns_up.
wine_up() {  # name template on_exit
    work=$(mktemp -d "$2")
    xvfb_pid=
    torva_netns_up "$1" || exit 1
    # shellcheck disable=SC2064  # the function named now is the one to run
    trap "$3" EXIT
}

# The first free display from `first` to `last` ($display), with Xvfb running on it at `size`.
wine_display() {  # first last size
    display=
    for n in $(seq "$1" "$2"); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=:$n; break; fi
    done
    [ -n "$display" ] || { say "FAIL no free X display"; exit 1; }
    Xvfb "$display" -nolisten tcp -screen 0 "${3}x24" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}

# Every Wine process, the Wine server first, runs in the tool's namespace: the server makes
# the sockets, so its namespace is the one whose network they see.
W() { torva_in_tool env LANG="$ui_lang" LC_ALL="$ui_lang" "$@"; }
driver() { W timeout 60 wine "$driver_exe" "$@"; }

# A fresh Wine server for the prefix: the last one is stopped and waited for (a prefix is whole
# only once its server has gone: it writes the registry as it ends), then one is started that
# stays.
wine_restart() {
    W wineserver -k >/dev/null 2>&1
    W timeout 30 wineserver -w >/dev/null 2>&1
    W wineserver -p >/dev/null 2>&1
}

# TORVA.EXE ($exe) copied to $app, and a fresh prefix on $display with the locales of
# wine_locales, its desktop `size`; the Wine server is left running.
wine_prefix() {  # size
    app=$work/app
    mkdir -p "$app" && cp "$exe" "$app/TORVA.EXE"
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=$display
    export LOCPATH=$locales
    ui_lang=C.UTF-8
    say "preparing the Wine prefix"
    W timeout 180 wineboot -i >/dev/null 2>&1
    W wineserver -p >/dev/null 2>&1
    # One virtual desktop for every program: windows get their frames drawn (for the
    # screenshots) and all instances see each other's windows.
    W wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    W wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$1" /f >/dev/null 2>&1
    # The desktop is made when the first program after a fresh server start asks for one.
    wine_restart
}
