#!/usr/bin/env bash
# Builds the benchmarks in a separate release build and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQD_SANITIZE=OFF \
  -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCH=ON
cmake --build "$BUILD" -j "$(nproc)" --target client_bench qrcode_bench

export QT_QPA_PLATFORM=offscreen
"$BUILD/bench/client/client_bench"
"$BUILD/bench/qrcode/qrcode_bench"
