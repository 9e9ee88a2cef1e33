#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Linux and the Windows program, then runs
# the unit tests, the socket tests in network namespaces, the Qt GUI tests, the Windows program
# under Wine, the bounded fuzz run and the sanitizer build. Ends with ctest's own summary.
#
#   bash scripts/test.sh [CTEST ARGS...]              every suite once (CI runs this)
#   bash scripts/test.sh --repeat N [CTEST ARGS...]   every suite N times, each round with all of
#       them side by side as CI runs them, and at the end every suite that failed in any round,
#       with the rounds it failed in: a flake shows up here before it blocks a landing
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

rounds=0
if [ "${1:-}" = --repeat ]; then
  rounds=${2:-}
  case $rounds in
    '' | *[!0-9]* | 0)
      echo "scripts/test.sh: --repeat needs a number of rounds of at least 1" >&2
      exit 2
      ;;
  esac
  shift 2
fi

bash scripts/setup.sh
bash scripts/build.sh

suites() {
  ctest --test-dir build/linux --output-on-failure --timeout 900 -j "$(nproc)" "$@"
}

if [ "$rounds" -eq 0 ]; then
  # Every suite is registered with ctest (the slow ones under labels), so the last lines are
  # the test runner's own summary.
  suites "$@"
  exit
fi

failed_log=build/linux/Testing/Temporary/LastTestsFailed.log
declare -A failed_in=()
for round in $(seq "$rounds"); do
  echo "=== round $round of $rounds ($(date '+%H:%M:%S'))"
  rm -f "$failed_log"
  start=$SECONDS
  if suites "$@" >"build/linux/repeat-round-$round.log" 2>&1; then
    echo "    passed in $((SECONDS - start)) s"
  else
    echo "    failed in $((SECONDS - start)) s (build/linux/repeat-round-$round.log):"
    # ctest lists the failed ones as "NUMBER:NAME"; none listed means ctest itself failed.
    names=$(sed 's/^[0-9]*://' "$failed_log" 2>/dev/null || true)
    [ -n "$names" ] || names="(ctest itself: see the round's log)"
    while IFS= read -r name; do
      echo "      $name"
      failed_in[$name]="${failed_in[$name]:-} $round"
    done <<<"$names"
  fi
done

if [ ${#failed_in[@]} -eq 0 ]; then
  echo "every suite passed in all $rounds rounds"
  exit 0
fi
echo "failed in at least one of $rounds rounds:"
while IFS= read -r name; do
  echo "  $name: round${failed_in[$name]}"
done < <(printf '%s\n' "${!failed_in[@]}" | sort)
exit 1
