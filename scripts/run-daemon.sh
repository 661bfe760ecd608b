#!/usr/bin/env bash
# Builds everything and runs the daemon in the foreground on the current X display; arguments go
# to the daemon (a number of seconds runs it for that long, then it stops in order).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh"

# The database keys go to a Secret Service, or to a private folder where none can keep them.
source "$root/scripts/keychain-choice.sh"
choose_keychain "$root/build/tools/vesk-keychain-check"

exec "$root/build/bin/vesk-daemon" "$@"
