#!/usr/bin/env bash
# The windowed program's command line, with no display at all (no DISPLAY, WAYLAND_DISPLAY or
# QT_QPA_PLATFORM): an unknown option or argument is refused at once with exit 2, --help and
# --version answer with exit 0, and without an option the program ends with a plain message
# and exit 1, never with Qt's platform plugin abort.
#   tests/install/options.sh PROGRAM VERSION
# Prints one line per check and "N passed, M failed"; exit code 0 when none failed.
set -u
program=$1
version=$2
# shellcheck source=../check.sh
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d /tmp/torva-options.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Runs the program with no display; leaves stdout, stderr, the exit status and the time taken
# in milliseconds. The timeout's 124 stands for a program that kept running (a window opened).
run() {
    local start end
    start=$(date +%s%N)
    (cd "$work" && timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$program" "$@" >"$work/out" 2>"$work/err")
    status=$?
    end=$(date +%s%N)
    took=$(((end - start) / 1000000))
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
expect() {  # name status stdout stderr
    if [ "$status" -eq "$2" ] && [ "$out" = "$3" ] && [ "$err" = "$4" ] && [ "$took" -lt 3000 ]; then
        pass "$1"
    else
        fail "$1" "status $status in ${took} ms, stdout [$out], stderr [$err]"
    fi
}

try=$(printf '%s\n' "Try 'torva --help' for more information.")
for option in --bogus -x --help=1 --versionx -platform; do
    run "$option"
    expect "torva $option: refused with exit 2 at once" 2 "" \
        "torva: unrecognized option '$option'"$'\n'"$try"
done
run extra
expect "torva extra: refused with exit 2 at once" 2 "" \
    "torva: unexpected argument 'extra'"$'\n'"$try"
# A known option does not excuse an unknown one after it: nothing is printed but the refusal.
run --help --bogus
expect "torva --help --bogus: refused with exit 2, no help" 2 "" \
    "torva: unrecognized option '--bogus'"$'\n'"$try"
# The refusal comes before anything is started: no files appear in the working directory.
check "a refused option leaves the working directory empty" \
    test -z "$(ls "$work" | grep -v -x -e out -e err)"

run --version
expect "torva --version: the version on stdout, exit 0" 0 "torva $version" ""
run --help
if [ "$status" -eq 0 ] && [ -z "$err" ] &&
    [ "$(printf '%s\n' "$out" | head -n 1)" = "Usage: torva [--help | --version]" ] &&
    printf '%s\n' "$out" | grep -q -e '--version   print the version and exit'; then
    pass "torva --help: the usage on stdout, exit 0"
else
    fail "torva --help: the usage on stdout, exit 0" "status $status, stderr [$err], stdout [$(printf '%s' "$out" | head -n 2)]"
fi
help=$out
run -h
expect "torva -h: the same help" 0 "$help" ""

# Every line of the help fits 80 columns of a terminal, in both languages (a Japanese character
# takes two), but for the two that name this program's files, as long as their paths; the
# Japanese help is Japanese.
widest() {  # prints the widest line of standard input as "columns: line"
    python3 -c 'import sys, unicodedata
lines = [l for l in sys.stdin.read().split("\n") if not l.startswith(("  log:  ", "  settings: "))]
w = lambda s: sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
print(max((w(l), l) for l in lines)[0], max(lines, key=w), sep=": ")'
}
for lang in C.UTF-8 ja_JP.UTF-8; do
    for words in --help "list --help" "provision -h"; do
        # shellcheck disable=SC2086 # the words are the arguments
        out=$(cd "$work" && env -u LC_ALL -u LC_MESSAGES LANG=$lang timeout 10 "$program" $words)
        status=$?
        got=$(printf '%s\n' "$out" | widest)
        if [ "$status" -eq 0 ] && [ "${got%%:*}" -le 80 ]; then
            pass "LANG=$lang torva $words: every line within 80 columns (${got%%:*})"
        else
            fail "LANG=$lang torva $words: every line within 80 columns" "status $status, $got"
        fi
    done
done
out=$(cd "$work" && env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 timeout 10 "$program" --help)
check "LANG=ja_JP.UTF-8 torva --help: in Japanese" \
    sh -c 'printf "%s\n" "$1" | grep -q "^使い方: torva list" &&
        printf "%s\n" "$1" | grep -q "^  -h, --help  このヘルプを表示"' - "$out"

run
expect "torva with no display: a plain message, exit 1" 1 "" \
    "torva: cannot open a window: no display (DISPLAY or WAYLAND_DISPLAY is not set)"
check "torva with no display: nothing of Qt's platform plugin" \
    sh -c "! printf '%s' \"\$1\" | grep -qi -e 'qt' -e 'plugin'" - "$err"
check "torva with no display: no files in the working directory" \
    test -z "$(ls "$work" | grep -v -x -e out -e err)"

# A platform named by the user is Qt's to open: when it cannot connect, the program still ends
# with exit 1 and a plain last line, not Qt's abort (134).
start=$(date +%s%N)
err=$(cd "$work" && timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    "$program" 2>&1 >/dev/null)
status=$?
if [ "$status" -eq 1 ] && [ "$(printf '%s\n' "$err" | tail -n 1)" = \
    "torva: cannot open a window: the window system could not be reached" ]; then
    pass "torva on xcb with no X server: exit 1 with a plain last line"
else
    fail "torva on xcb with no X server: exit 1 with a plain last line" "status $status: $(printf '%s' "$err" | tr '\n' ' ')"
fi

finish
