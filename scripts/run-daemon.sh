#!/usr/bin/env bash
# Builds everything and runs the daemon.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh"
daemon="$root/build/apps/vesk-daemon/vesk-daemon"
if [ -x "$daemon" ]; then
  exec "$daemon" "$@"
fi
echo "run-daemon: everything is built; there is no daemon program to run yet." >&2
