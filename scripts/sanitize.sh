#!/usr/bin/env bash
# Builds the portable code and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build/sanitize and runs them: the unit tests, and the socket tests with three roads of a
# provisioning, the command line's road (the program built without Qt) and the address check
# (those need root for their network namespaces and report a skip otherwise).
# Exits non-zero on any test failure or sanitizer report.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/sanitize"
compiler_c=${CC:-clang}
compiler_cxx=${CXX:-clang++}

CC=$compiler_c CXX=$compiler_cxx cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVA_SANITIZE=ON -DTORVA_BUILD_QT=OFF >/dev/null

programs=(torva_unit_tests)
if cmake --build "$build" --target help | grep -q '^torva_posix_net_tests:'; then
  programs+=(torva_posix_net_tests torva_provisioning_road_tests torva_address_check_tests
    torva_cli_road_tests)
fi
cmake --build "$build" --target "${programs[@]}" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

passed=0
failed=0
skipped=0
run() {
  local name=$1
  shift
  local status=0
  "$@" || status=$?
  case $status in
    0) passed=$((passed + 1)) ;;
    77) echo "sanitize: $name skipped"; skipped=$((skipped + 1)) ;;
    *) echo "sanitize: $name FAILED (exit $status)" >&2; failed=$((failed + 1)) ;;
  esac
}

run torva_unit_tests "$build/tests/torva_unit_tests" --gtest_brief=1
if [[ " ${programs[*]} " == *" torva_posix_net_tests "* ]]; then
  run torva_posix_net_tests sh "$top/tests/net/run_net_test.sh" \
    "$build/tests/net/torva_posix_net_tests" --gtest_brief=1
  # The whole road over real sockets, once accepted and once refused, with the simulated camera
  # as the sanitized build has it.
  run torva_provisioning_road_tests sh "$top/tests/net/run_net_test.sh" \
    "$build/tests/net/torva_provisioning_road_tests" --gtest_brief=1 \
    --gtest_filter='*/Accepted:*/WrongPassword:*/LogPathIsADirectory'
  # The command line's whole road (torva provision, the build without Qt), against the window's.
  run torva_cli_road_tests sh "$top/tests/net/run_net_test.sh" \
    "$build/tests/net/torva_cli_road_tests" --gtest_brief=1
  # The address check with its neighbour-table reading and its ARP probe, with and without
  # cap_net_raw, on the network of two cards and a link without ARP that it needs.
  export TORVA_NETNS_LINKS=2 TORVA_NETNS_NOARP=1
  run torva_address_check_tests sh "$top/tests/net/run_net_test.sh" \
    "$build/tests/net/torva_address_check_tests" --gtest_brief=1 --gtest_filter='*WithRawRight*'
  run torva_address_check_tests_without_raw sh "$top/tests/net/run_net_test.sh" \
    setpriv --bounding-set=-net_raw --inh-caps=-net_raw \
    "$build/tests/net/torva_address_check_tests" --gtest_brief=1 --gtest_filter='*PingSocket*'
fi

echo "sanitize: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
