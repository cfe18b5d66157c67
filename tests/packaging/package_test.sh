#!/usr/bin/env bash
# Builds the five .debs from the build folder given as argument, then checks
# them: each one's file list (nothing in two packages, no development file
# outside -dev), the computed dependencies and the shlibs file, lintian, the
# desktop entry and the AppStream metainfo as installed, and, from a scratch
# root (dpkg -x) as a normal user, the programs and two programs built against
# the development package (find_package and pkg-config) with no library path
# set.
set -euo pipefail
BUILD=$1 VERSION=$2 LIBDIR=$3 APPSTREAM_ID=$4
SCRATCH=$(mktemp -d)
trap 'chmod -R u+w "$SCRATCH"; rm -rf "$SCRATCH"' EXIT
chmod 755 "$SCRATCH"
fail() { echo "FAIL: $*" >&2; exit 1; }

# gzip: the test's packages are thrown away, so speed over size.
(cd "$BUILD" && cpack -G DEB -D CPACK_PACKAGE_DIRECTORY="$SCRATCH/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$SCRATCH/cpack.log" 2>&1) ||
  { cat "$SCRATCH/cpack.log" >&2; fail "cpack"; }
PACKAGES=(asaas-desktop asaas-cli asaas-sandbox libqdasaas1 libqdasaas-dev)
declare -A DEB
for p in "${PACKAGES[@]}"; do
  DEB[$p]=$(ls "$SCRATCH"/out/"${p}"_*.deb 2>/dev/null) || fail "no package $p"
  [ "$(dpkg-deb -f "${DEB[$p]}" Package)" = "$p" ] || fail "${DEB[$p]} is not $p"
  [ "$(dpkg-deb -f "${DEB[$p]}" Version)" = "$VERSION" ] || fail "$p is not version $VERSION"
done
[ "$(ls "$SCRATCH"/out/*.deb | wc -l)" -eq "${#PACKAGES[@]}" ] ||
  fail "packages other than ${PACKAGES[*]}: $(ls "$SCRATCH"/out)"

# File lists: what each package must hold, and where every file lies.
declare -A MUST=(
  [asaas-desktop]="/usr/bin/asaas-desktop /usr/share/applications/asaas-desktop.desktop
    /usr/share/metainfo/$APPSTREAM_ID.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/asaas-desktop.svg
    /usr/share/icons/hicolor/256x256/apps/asaas-desktop.png /usr/share/man/man1/asaas-desktop.1.gz"
  [asaas-cli]="/usr/bin/asaas /usr/share/man/man1/asaas.1.gz
    /usr/share/bash-completion/completions/asaas"
  [asaas-sandbox]="/usr/bin/asaas-sandbox /usr/share/man/man1/asaas-sandbox.1.gz"
  [libqdasaas1]="/usr/$LIBDIR/libqdasaas-client.so.1 /usr/$LIBDIR/libqdasaas-transport.so.1
    /usr/$LIBDIR/libqdasaas-qrencoder.so.1 /usr/$LIBDIR/libqdasaas-qrcode.so.1"
  [libqdasaas-dev]="/usr/include/qdasaas/QDAsaas.h /usr/$LIBDIR/libqdasaas-client.so
    /usr/$LIBDIR/libqdasaas-client.a /usr/$LIBDIR/cmake/QDAsaas/QDAsaasConfig.cmake
    /usr/$LIBDIR/pkgconfig/qdasaas.pc /usr/$LIBDIR/pkgconfig/qdasaas-qrcode.pc
    /usr/share/doc/libqdasaas-dev/examples/CMakeLists.txt"
)
: >"$SCRATCH/all-files"
for p in "${PACKAGES[@]}"; do
  dpkg-deb -c "${DEB[$p]}" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' >"$SCRATCH/$p.files"
  for f in ${MUST[$p]} /usr/share/doc/$p/copyright /usr/share/doc/$p/changelog.gz; do
    grep -qx "$f" "$SCRATCH/$p.files" || fail "$f is not in $p"
  done
  grep -v '^/usr/' "$SCRATCH/$p.files" && fail "$p has files outside /usr"
  grep -e 'walk' -e '_tests$' -e '_fuzzer$' "$SCRATCH/$p.files" && fail "$p packs a test program"
  # Headers, static libraries, link-time names, CMake and pkg-config files.
  if [ "$p" != libqdasaas-dev ]; then
    grep -E '^/usr/include/|\.a$|\.so$|/cmake/|/pkgconfig/|\.h$' "$SCRATCH/$p.files" &&
      fail "$p holds development files"
  fi
  cat "$SCRATCH/$p.files" >>"$SCRATCH/all-files"
done
DUPLICATES=$(sort "$SCRATCH/all-files" | uniq -d)
[ -z "$DUPLICATES" ] || fail "in two packages: $DUPLICATES"

# Dependencies come from the binaries; the libraries tell dependants which
# version they need.
depends() { dpkg-deb -f "${DEB[$1]}" Depends; }
needs() {
  local p=$1 d
  shift
  for d in "$@"; do
    grep -qF "$d" <<<"$(depends "$p")" || fail "$p Depends lacks $d: $(depends "$p")"
  done
}
needs asaas-desktop libqt6widgets6 libqt6keychain1 libcurl4 qt6-qpa-plugins libqt6charts6
needs asaas-cli libcurl4 libqt6keychain1 libc6
needs asaas-sandbox libssl3 libc6
needs libqdasaas1 libcurl4 libpcre2-8-0 libqt6gui6
needs libqdasaas-dev "libqdasaas1 (= $VERSION)" nlohmann-json3-dev libpcre2-dev
depends libqdasaas1 | grep -q libqdasaas && fail "libqdasaas1 depends on itself"
dpkg-deb --ctrl-tarfile "${DEB[libqdasaas1]}" | tar -x -C "$SCRATCH" ./shlibs ./triggers ||
  fail "libqdasaas1 has no shlibs or triggers file"
grep -qx "libqdasaas-client 1 libqdasaas1 (>= $VERSION)" "$SCRATCH/shlibs" ||
  fail "shlibs: $(cat "$SCRATCH/shlibs")"
grep -q ldconfig "$SCRATCH/triggers" || fail "no ldconfig trigger"

# lintian: errors and warnings fail, every tag down to pedantic is shown.
lintian --pedantic --display-info --fail-on error,warning "${DEB[@]}" >"$SCRATCH/lintian" 2>&1 ||
  { cat "$SCRATCH/lintian" >&2; fail "lintian"; }
cat "$SCRATCH/lintian"

# Each installs on its own (the -dev package with its libraries) where only
# its dependencies are to be had: apt resolves them without installing.
for set in asaas-desktop asaas-cli asaas-sandbox libqdasaas1 "libqdasaas1 libqdasaas-dev"; do
  debs=()
  for p in $set; do debs+=("${DEB[$p]}"); done
  apt-get install -s -o Debug::NoLocking=1 "${debs[@]}" >"$SCRATCH/apt.out" 2>&1 ||
    { cat "$SCRATCH/apt.out" >&2; fail "apt cannot install $set"; }
  for p in $set; do
    grep -q "^Conf $p (" "$SCRATCH/apt.out" || { cat "$SCRATCH/apt.out" >&2; fail "apt: $p"; }
  done
done

ROOT=$SCRATCH/root
for p in "${PACKAGES[@]}"; do dpkg -x "${DEB[$p]}" "$ROOT"; done
desktop-file-validate "$ROOT/usr/share/applications/asaas-desktop.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/$APPSTREAM_ID.metainfo.xml" ||
  fail "appstreamcli validate"
file "$ROOT/usr/share/icons/hicolor/256x256/apps/asaas-desktop.png" | grep -q '256 x 256' ||
  fail "the PNG icon is not 256 x 256"
# Each installed library finds its siblings beside it.
for so in "$ROOT/usr/$LIBDIR"/libqdasaas-*.so.1; do
  readelf -d "$so" | grep -q 'R.*PATH.*\[\$ORIGIN\]' || fail "$so has no \$ORIGIN run path"
done

# From here on, as a normal user with a fresh home and no library path.
# Caches (fontconfig's) are the libraries' own, kept apart from the home.
HOME_DIR=$SCRATCH/home CACHE_DIR=$SCRATCH/cache
mkdir -p "$HOME_DIR" "$CACHE_DIR"
chmod -R a+rX "$SCRATCH"
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$HOME_DIR" "$CACHE_DIR"
  AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
USER_ENV=("${AS_USER[@]}" env -i PATH="$ROOT/usr/bin:/usr/bin:/bin" HOME="$HOME_DIR"
  XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_CACHE_HOME="$CACHE_DIR" XDG_RUNTIME_DIR="$CACHE_DIR"
  QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/qd-no-bus
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
user() { "${USER_ENV[@]}" "$@"; }

# The application starts and is still running after a few seconds; with no
# keyring and a fresh home it writes nothing.
set +e
user timeout 4 asaas-desktop >"$SCRATCH/app.out" 2>&1
rc=$?
set -e
[ "$rc" -eq 124 ] || { cat "$SCRATCH/app.out" >&2; fail "asaas-desktop ended with $rc at start"; }
[ -z "$(find "$HOME_DIR" -type f)" ] || fail "files written at start: $(find "$HOME_DIR" -type f)"

[ "$(user asaas --version)" = "asaas $VERSION" ] || fail "asaas --version: $(user asaas --version)"
user asaas-sandbox --help | grep -q -- '--port' || fail "asaas-sandbox --help"

# Started without a function or a subshell between, so that $! is the sandbox.
"${USER_ENV[@]}" asaas-sandbox --port 0 --dir "$HOME_DIR/sandbox" --seed >"$SCRATCH/sb.out" 2>&1 &
SB=$!
stop_sandbox() { kill -TERM "$SB" 2>/dev/null && wait "$SB" || true; }
trap 'stop_sandbox; chmod -R u+w "$SCRATCH"; rm -rf "$SCRATCH"' EXIT
for _ in $(seq 1 600); do
  grep -qx READY "$SCRATCH/sb.out" && break
  kill -0 "$SB" 2>/dev/null || break
  sleep 0.1
done
grep -qx READY "$SCRATCH/sb.out" || { cat "$SCRATCH/sb.out" >&2; fail "asaas-sandbox did not start"; }
sbvalue() { sed -n "s/^$1=//p" "$SCRATCH/sb.out"; }
CONNECT=(ASAAS_API_KEY="$(sbvalue API_KEY)" ASAAS_API_ROOT="$(sbvalue API_ROOT)"
  ASAAS_CA_FILE="$(sbvalue CA_FILE)")

# The installed tool against the sandbox.
user env "${CONNECT[@]}" asaas customers list >"$SCRATCH/cli.out" ||
  fail "asaas customers list: $(cat "$SCRATCH/cli.out")"
grep -q 'cus_' "$SCRATCH/cli.out" || fail "asaas customers list printed no customer"

# As Ubuntu links by default: a library not called directly is not named by the
# program, so the client library must find the transport on its own.
LINK=-Wl,--as-needed

# find_package: the shipped examples, built as a developer would copy them.
cp -r "$ROOT/usr/share/doc/libqdasaas-dev/examples" "$HOME_DIR/examples"
chmod -R a+rwX "$HOME_DIR/examples"
user cmake -S "$HOME_DIR/examples" -B "$HOME_DIR/examples/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$ROOT/usr" -DCMAKE_EXE_LINKER_FLAGS="$LINK" >"$SCRATCH/cmake.log" 2>&1 &&
  user cmake --build "$HOME_DIR/examples/build" --target list_customers >>"$SCRATCH/cmake.log" 2>&1 ||
  { cat "$SCRATCH/cmake.log" >&2; fail "the examples do not build against the package"; }
# Named by the program, the transport would be found through the program's
# run path, and this would not show whether the client finds it.
names_transport() { readelf -d "$1" | grep -q 'NEEDED.*libqdasaas-transport'; }
names_transport "$HOME_DIR/examples/build/list_customers" &&
  fail "list_customers names the transport library itself"
user env "${CONNECT[@]}" "$HOME_DIR/examples/build/list_customers" >"$SCRATCH/list.out" ||
  { cat "$SCRATCH/list.out" >&2; fail "list_customers (find_package) did not run"; }
grep -q 'customers' "$SCRATCH/list.out" || fail "list_customers: $(cat "$SCRATCH/list.out")"

# pkg-config: a one-file program, with a run path to the scratch root only
# (the .pc names the sanitizer a sanitized build's libraries need).
cat >"$HOME_DIR/version.cpp" <<'EOF'
#include <QDAsaas.h>

#include <iostream>
int main() {
  QD::TQDAsaas asaas;
  std::cout << asaas.Version() << '\n';
}
EOF
export PKG_CONFIG_PATH="$ROOT/usr/$LIBDIR/pkgconfig"
# shellcheck disable=SC2046
user c++ -std=c++20 "$HOME_DIR/version.cpp" -o "$HOME_DIR/version" "$LINK" \
  -Wl,-rpath,"$ROOT/usr/$LIBDIR" $(pkg-config --cflags --libs qdasaas) 2>"$SCRATCH/cc.log" ||
  { cat "$SCRATCH/cc.log" >&2; fail "a pkg-config consumer does not build"; }
names_transport "$HOME_DIR/version" &&
  fail "the pkg-config consumer names the transport library itself"
user "$HOME_DIR/version" >"$SCRATCH/version.out" 2>&1 ||
  { cat "$SCRATCH/version.out" >&2; fail "the pkg-config consumer did not start"; }
grep -qE '^[0-9]+(\.[0-9]+)+$' "$SCRATCH/version.out" ||
  fail "the pkg-config consumer printed $(cat "$SCRATCH/version.out")"
echo "package checks passed: ${PACKAGES[*]} $VERSION"
