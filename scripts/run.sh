#!/usr/bin/env bash
# Sets up the machine, builds the product and runs the desktop application
# against the local sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "The desktop application is not built yet; see README.md." >&2
exit 1
