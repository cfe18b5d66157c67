#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# demo run need. Idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev libpcre2-dev
  qt6-base-dev qt6-qpa-plugins libqt6svg6 fonts-dejavu-core qt6-translations-l10n
  libinih-dev qtkeychain-qt6-dev gnome-keyring dbus
  dpkg-dev file lintian desktop-file-utils appstream
  libcpp-httplib-dev zlib1g-dev libsqlite3-dev
  libzxing-dev zbar-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libqrencode-dev jq bsdextrautils
  xvfb xauth
  libcli11-dev doxygen python3
  libcsv-dev
  libhpdf-dev poppler-utils
  qt6-charts-dev libqt6opengl6-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
