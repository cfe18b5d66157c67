#!/usr/bin/env bash
# Builds the benchmarks in a separate release build, runs every bench program with JSON
# output into build/bench/results/ and prints one table of the ratios beside their goals.
# Extra arguments go to every program (e.g. --benchmark_filter=Pix).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQD_SANITIZE=OFF \
  -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target benchmarks

export QT_QPA_PLATFORM=offscreen
RESULTS="$BUILD/results"
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
status=0
while IFS= read -r program; do
  [ -n "$program" ] || continue
  name=$(basename "$program")
  echo "== $name"
  if ! "$program" --benchmark_out="$RESULTS/$name.json" --benchmark_out_format=json "$@"; then
    echo "$name failed" >&2
    status=1
  fi
done <"$BUILD/bench/programs.txt"

# One row per benchmark that reports a ratio; a goal of 0 means reported only. A benchmark
# that skipped with an error shows its message instead of a ratio and counts as not met.
echo
shopt -s nullglob
files=()
for f in "$RESULTS"/*.json; do
  [ -s "$f" ] && files+=("$f")  # a program whose filter matched nothing writes an empty file
done
if [ ${#files[@]} -eq 0 ]; then
  echo "no results" >&2
  exit 1
fi
jq -r -s '
  [ .[] | .benchmarks[]
    | select(.run_type != "aggregate")
    | select(has("ratio") or (.error_occurred // false)) ]
  | (["benchmark", "ratio", "goal", "met"] | @tsv),
    (.[] |
      if (.error_occurred // false) then
        [(.run_name | sub("/iterations:[0-9]+$"; "")), "error: " + (.error_message // ""), "-", "no"]
      else
        [ (.run_name | sub("/iterations:[0-9]+$"; "")),
          (.ratio * 1000 | round / 1000 | tostring),
          (if (.goal // 0) > 0 then "<= " + (.goal | tostring) else "-" end),
          (if (.goal // 0) > 0 then (if .ratio <= .goal then "yes" else "NO" end) else "-" end) ]
      end | @tsv)
' "${files[@]}" | column -t -s $'\t'
exit $status
