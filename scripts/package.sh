#!/usr/bin/env bash
# Builds the Debian package of the application and the sandbox, checks it
# with lintian, and prints the .deb's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

BUILD=build/package
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQD_SANITIZE=OFF \
  -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCH=OFF >&2
cmake --build "$BUILD" -j "$(nproc)" >&2
rm -f "$BUILD"/*.deb
(cd "$BUILD" && cpack -G DEB >&2)
DEB=$(ls "$BUILD"/*.deb)

# Errors fail the package; warnings are shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error "$DEB" >&2
fi
echo "$PWD/$DEB"
