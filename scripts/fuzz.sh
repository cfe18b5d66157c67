#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for the
# given number of seconds (default 60), one after the other. Each target keeps its corpus in
# build/fuzz/corpus/<target> between runs and starts from tests/fuzz/seeds/<target> too; a
# crashing input is saved as build/fuzz/artifacts/<target>/crash-*.
#
#   bash scripts/fuzz.sh [seconds]
#
# Prints one line per target: executions, executions per second of wall time (what libFuzzer
# reports), executions per second of the target's own CPU time (what the machine's load does
# not change), and crashes. Exits non-zero when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
if ! [[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || [ "$SECONDS_EACH" -lt 1 ]; then
  echo "usage: bash scripts/fuzz.sh [seconds per target]" >&2
  exit 2
fi

bash scripts/install-deps.sh

ROOT=$(pwd)
BUILD=$ROOT/build/fuzz
if [ -f "$BUILD/CMakeCache.txt" ]; then
  # Keep the compiler the folder was made with: naming another one would rebuild everything.
  cmake -S tests/fuzz -B "$BUILD" >/dev/null
else
  CXX_CLANG=$(command -v clang++-14 || command -v clang++)
  C_CLANG=$(command -v clang-14 || command -v clang)
  cmake -S tests/fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_CLANG" \
    -DCMAKE_C_COMPILER="$C_CLANG" >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
LOGS=$BUILD/logs
mkdir -p "$LOGS"

rows=()
failed=0
while read -r name binary max_len leaks; do
  [ -n "$name" ] || continue
  corpus=$BUILD/corpus/$name
  artifacts=$BUILD/artifacts/$name
  seeds=$ROOT/tests/fuzz/seeds/$name
  mkdir -p "$corpus" "$artifacts" "$seeds"
  log=$LOGS/$name.log
  echo "== $name: ${SECONDS_EACH} s" >&2
  count_findings() {
    find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o \
      -name 'timeout-*' -o -name 'oom-*' \) | wc -l
  }
  found_before=$(count_findings)
  start_cpu=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  set +e
  # -fork would spread the CPU the run is measured on; one process, one input at a time.
  ( ASAN_OPTIONS=detect_leaks=$leaks:halt_on_error=1 \
      "$binary" -max_total_time="$SECONDS_EACH" -max_len="$max_len" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$seeds" >"$log" 2>&1 )
  rc=$?
  set -e
  end_cpu=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  ticks=$(getconf CLK_TCK)
  execs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{print $2}' | tail -1)
  wall_rate=$(grep -a -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}' | tail -1)
  execs=${execs:-0}
  wall_rate=${wall_rate:-0}
  cpu_rate=$(awk -v e="$execs" -v t="$((end_cpu - start_cpu))" -v hz="$ticks" \
    'BEGIN { s = t / hz; if (s > 0) printf "%d", e / s; else print 0 }')
  crashes=$(($(count_findings) - found_before))
  if [ "$rc" -ne 0 ]; then
    failed=1
    [ "$crashes" -gt 0 ] || crashes=1
    echo "   $name failed (exit $rc): see $log" >&2
  fi
  rows+=("$(printf '%-16s %12s %10s %12s %8s' "$name" "$execs" "$wall_rate" "$cpu_rate" "$crashes")")
done <"$BUILD/fuzzers.txt"

printf '%-16s %12s %10s %12s %8s\n' target execs exec/s exec/cpu-s crashes
printf '%s\n' "${rows[@]}"
exit "$failed"
