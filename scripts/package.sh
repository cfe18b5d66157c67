#!/usr/bin/env bash
# Builds the Debian packages (asaas-desktop, asaas-cli, asaas-sandbox,
# libqdasaas1, libqdasaas-dev), checks them with lintian, and prints the path
# of each .deb, one a line, as its last lines.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >&2

# Debian's own compiler and linker flags (hardening included), without debug
# information: the packages carry stripped binaries.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1" | sed 's/\(^\| \)-g\( \|$\)/ /'; }
BUILD=build/package
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQD_SANITIZE=OFF \
  -DQD_BUILD_TESTS=OFF -DQD_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" >&2
cmake --build "$BUILD" -j "$(nproc)" >&2
rm -f "$BUILD"/*.deb
(cd "$BUILD" && cpack -G DEB >&2)
DEBS=("$BUILD"/*.deb)

# Errors and warnings fail the packages; informational and pedantic tags are
# shown.
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --fail-on error,warning "${DEBS[@]}" >&2
fi
for deb in "${DEBS[@]}"; do echo "$PWD/$deb"; done
