#!/usr/bin/env bash
# Builds the .deb from the build folder given as argument, then checks it:
# its file list and computed dependencies, the desktop entry and the AppStream
# metainfo as installed, and both programs starting from a scratch root
# (dpkg -x) with the libraries of this machine.
set -euo pipefail
BUILD=$1
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip: the test's package is thrown away, so speed over size.
(cd "$BUILD" && cpack -G DEB -D CPACK_PACKAGE_DIRECTORY="$SCRATCH/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$SCRATCH/cpack.log" 2>&1) ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack"; }
DEB=$(ls "$SCRATCH"/out/*.deb)

# File list.
dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$SCRATCH/files"
for f in /usr/bin/asaas-desktop /usr/bin/asaas-sandbox \
  /usr/share/applications/asaas-desktop.desktop \
  /usr/share/metainfo/example.varden.AsaasDesktop.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/asaas-desktop.svg \
  /usr/share/icons/hicolor/256x256/apps/asaas-desktop.png \
  /usr/share/man/man1/asaas-desktop.1.gz /usr/share/man/man1/asaas-sandbox.1.gz \
  /usr/share/doc/asaas-desktop/copyright /usr/share/doc/asaas-desktop/changelog.gz; do
  grep -qx "$f" "$SCRATCH/files" || fail "$f is not in the package"
done
grep -v -e '^/usr/' -e '^/$' "$SCRATCH/files" && fail "files outside /usr"
grep -e 'walk' -e '_tests$' "$SCRATCH/files" && fail "a test or demo program is packaged"

# Dependencies come from the binaries.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6widgets6 libqt6keychain1 libcurl4 libc6; do
  grep -q "$lib" <<<"$DEPENDS" || fail "Depends lacks $lib: $DEPENDS"
done

# Installed files validate.
ROOT=$SCRATCH/root
dpkg -x "$DEB" "$ROOT"
desktop-file-validate "$ROOT/usr/share/applications/asaas-desktop.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/example.varden.AsaasDesktop.metainfo.xml" ||
  fail "appstreamcli validate"
file "$ROOT/usr/share/icons/hicolor/256x256/apps/asaas-desktop.png" | grep -q '256 x 256' ||
  fail "the PNG icon is not 256 x 256"

# The application starts offscreen from the scratch root and is still running
# after a few seconds; with no keyring and a fresh home it writes nothing.
HOME_DIR=$SCRATCH/home
mkdir -p "$HOME_DIR"
set +e
env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" \
  XDG_RUNTIME_DIR="$SCRATCH" QT_QPA_PLATFORM=offscreen \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qd-no-bus \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  timeout 4 "$ROOT/usr/bin/asaas-desktop" >"$SCRATCH/app.out" 2>&1
rc=$?
set -e
[ "$rc" -eq 124 ] || { cat "$SCRATCH/app.out" >&2; fail "asaas-desktop ended with $rc at start"; }
[ -z "$(find "$HOME_DIR" -type f)" ] || fail "files written at start: $(find "$HOME_DIR" -type f)"

"$ROOT/usr/bin/asaas-sandbox" --port 0 --dir "$SCRATCH/sandbox" >"$SCRATCH/sb.out" 2>&1 &
SB=$!
for _ in $(seq 1 100); do grep -qx READY "$SCRATCH/sb.out" && break; sleep 0.1; done
kill -TERM "$SB" 2>/dev/null || true
wait "$SB" || true
grep -qx READY "$SCRATCH/sb.out" || { cat "$SCRATCH/sb.out" >&2; fail "asaas-sandbox did not start"; }
echo "package checks passed: $(basename "$DEB")"
