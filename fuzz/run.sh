#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UBSan) into build/fuzz, replays
# the saved crash inputs of fuzz/regressions/<target>/, then fuzzes each target for a bounded
# time on a scratch copy of its seed corpus, all targets at once.
#   fuzz/run.sh [seconds-per-target]      (default 20)
#   fuzz/run.sh --ci                      a fixed seed and a fixed number of inputs per target,
#                                         so that a run gives the same result on every machine
# Exits non-zero when any input crashes; the crashing inputs are kept in build/fuzz/findings/.
set -euo pipefail
ci=0
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
fi
seconds=${1:-20}
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/fuzz"
targets=(receive_path option_dump base64 find_option settings_file icmp_reply site_plan command_line)
declare -A max_len=([receive_path]=2100 [option_dump]=493 [base64]=1024 [find_option]=258
                    [settings_file]=4096 [icmp_reply]=4104 [site_plan]=4096 [command_line]=1024)
# With --ci: inputs per target, some 20 s on a slow core, with a time cap that is never reached.
declare -A ci_runs=([receive_path]=30000 [option_dump]=20000 [base64]=800000 [find_option]=800000
                    [settings_file]=60000 [icmp_reply]=300000 [site_plan]=100000
                    [command_line]=300000)
if [ "$ci" = 1 ]; then seconds=300; fi

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORVA_BUILD_FUZZ=ON -DTORVA_SANITIZE=ON -DTORVA_BUILD_QT=OFF >/dev/null
cmake --build "$build" --target torva_fuzz -j "$(nproc)"

scratch=$(mktemp -d /tmp/torva-fuzz-run-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"  # the targets' own scratch files go here too
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
findings="$build/findings"
mkdir -p "$findings"

passed=0
failed=0

# Every saved crash input must now run clean.
for t in "${targets[@]}"; do
  dir="$top/fuzz/regressions/$t"
  [ -d "$dir" ] || continue
  mapfile -t inputs < <(find "$dir" -type f ! -name '*.md' | sort)
  [ ${#inputs[@]} -gt 0 ] || continue
  if "$build/fuzz/fuzz_$t" "${inputs[@]}" >"$scratch/replay-$t.log" 2>&1; then
    echo "replay $t: ${#inputs[@]} inputs clean"
    passed=$((passed + 1))
  else
    echo "replay $t: FAILED" >&2
    tail -n 40 "$scratch/replay-$t.log" >&2
    failed=$((failed + 1))
  fi
done

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$scratch/corpus/$t" "$findings/$t"
  cp "$top/fuzz/corpus/$t/"* "$scratch/corpus/$t/"
  budget=()
  if [ "$ci" = 1 ]; then budget=(-seed=1 -runs="${ci_runs[$t]}"); fi
  "$build/fuzz/fuzz_$t" "${budget[@]}" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$t/" \
    "$scratch/corpus/$t" >"$scratch/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/fuzz-$t.log" | grep -o '[0-9]*$' || true)
    if [ "$ci" = 1 ]; then
      echo "fuzz $t: ${runs:-?} inputs (seed 1), no finding"
    else
      echo "fuzz $t: ${runs:-?} inputs in ${seconds}s, no finding"
    fi
    passed=$((passed + 1))
  else
    echo "fuzz $t: FAILED; the input is in $findings/$t/ (move it to fuzz/regressions/$t/ once fixed)" >&2
    grep -v '^#' "$scratch/fuzz-$t.log" | tail -n 60 >&2
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
