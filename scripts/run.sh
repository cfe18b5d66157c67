#!/usr/bin/env bash
# Sets up the machine, builds the product and runs the desktop application
# against the local sandbox.
#
# The sandbox starts on a free loopback port with its demo data. The
# application runs from demo/ (a copy of the executable beside a config.ini
# that points the "Sandbox" environment at the local sandbox and holds its
# key), so an operator's own config.ini is never touched.
#
# With a display the application opens and the sandbox stops when it closes;
# what the operator did is still there at the next run.
# Without one, the windows are walked on a virtual display (Xvfb) and a
# screenshot of each is saved into screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-deps.sh

BUILD=build/run
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQD_SANITIZE=OFF -DQD_BUILD_TESTS=OFF
cmake --build "$BUILD" -j "$(nproc)" --target asaas-sandbox asaas-desktop asaas-desktop-walk

DEMO=$ROOT/demo
SHOTS=$ROOT/screenshots
mkdir -p "$DEMO/sandbox"
WALK=1
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  WALK=""
fi
# The sandbox keeps its account in demo/sandbox/ from one run to the next;
# the walk adds records of its own, so it always starts from the demo data.
if [ -n "$WALK" ]; then
  rm -f "$DEMO/sandbox/sandbox.db" "$DEMO/sandbox/sandbox.db-wal" "$DEMO/sandbox/sandbox.db-shm"
fi
RUNTIME=$(mktemp -d)
SANDBOX_PID=""

cleanup() {
  if [ -n "$SANDBOX_PID" ] && kill -0 "$SANDBOX_PID" 2>/dev/null; then
    kill -TERM "$SANDBOX_PID" 2>/dev/null || true
    wait "$SANDBOX_PID" 2>/dev/null || true
  fi
  rm -rf "$RUNTIME"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The sandbox's start-up lines (address, CA file, demo key) stay in a private
# file; its request log goes to demo/sandbox.log.
"$BUILD/sandbox/asaas-sandbox" --port 0 --dir "$DEMO/sandbox" --seed \
  >"$RUNTIME/sandbox.out" 2>"$DEMO/sandbox.log" &
SANDBOX_PID=$!

for _ in $(seq 1 300); do
  grep -qx READY "$RUNTIME/sandbox.out" 2>/dev/null && break
  if ! kill -0 "$SANDBOX_PID" 2>/dev/null; then
    echo "asaas-sandbox stopped at start; see $DEMO/sandbox.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -qx READY "$RUNTIME/sandbox.out"; then
  echo "asaas-sandbox did not get ready in 30 s; see $DEMO/sandbox.log" >&2
  exit 1
fi

value() { sed -n "s/^$1=//p" "$RUNTIME/sandbox.out" | head -n 1; }
API_ROOT=$(value API_ROOT)
CA_FILE=$(value CA_FILE)
API_KEY=$(value API_KEY)
if [ -z "$API_ROOT" ] || [ -z "$CA_FILE" ] || [ -z "$API_KEY" ]; then
  echo "asaas-sandbox did not name its address, CA file and key" >&2
  exit 1
fi

cp "$BUILD/app/asaas-desktop" "$BUILD/app/asaas-desktop-walk" "$DEMO/"
(
  umask 077
  # AMBIENTE pins the demo to the sandbox whatever the operator's own
  # settings remember.
  printf '[LOCAL]\nAPI_KEY=%s\nSANDBOX_ROOT=%s\nCA_FILE=%s\nAMBIENTE=Sandbox\n' \
    "$API_KEY" "$API_ROOT" "$CA_FILE" \
    >"$DEMO/config.ini"
)
echo "Local sandbox at $API_ROOT (settings in $DEMO/config.ini)"

# The screens are Portuguese and their sample amounts ("150,00") are written
# the Brazilian way: without a chosen locale, use Brazil's.
LOCALE=()
case "${LC_ALL:-${LC_NUMERIC:-${LANG:-}}}" in
  "" | C | C.* | POSIX) LOCALE=(LC_ALL=pt_BR.UTF-8) ;;
esac

if [ -z "$WALK" ]; then
  env "${LOCALE[@]}" "$DEMO/asaas-desktop"
else
  echo "No display: walking the windows on a virtual display; screenshots go to $SHOTS/"
  rm -rf "$SHOTS"
  env "${LOCALE[@]}" xvfb-run -a -s "-screen 0 1600x1000x24" "$DEMO/asaas-desktop-walk" "$SHOTS"
  echo "Screenshots saved in $SHOTS/:"
  ls -1 "$SHOTS"
fi
