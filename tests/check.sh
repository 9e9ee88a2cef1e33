# shellcheck shell=bash
# The check lines that the whole-program test scripts print (tests/wine/run.sh,
# tests/wine/release.sh, tests/install/run.sh), sourced by each: one "PASS name" or
# "FAIL name[: why]" per check, and at the end "N passed, M failed".
passed=0
failed=0

say() { printf '%s\n' "$*"; }
pass() { passed=$((passed + 1)); say "PASS $1"; }
fail() { failed=$((failed + 1)); say "FAIL $1${2:+: $2}"; }
check() {  # name command...
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}
# The summary line, and the end of the script: exit code 0 when no check failed, else 1.
finish() {
    say "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit $?
}
