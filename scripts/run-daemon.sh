#!/usr/bin/env bash
# Builds everything and runs the daemon in the foreground on the current X display; arguments go
# to the daemon (a number of seconds runs it for that long, then it stops in order).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh"

# The daemon keeps its database keys in a Secret Service. Where none answers and no key folder is
# named, the keys go to a private folder of the user's own: this script chooses that, the daemon
# never falls back on its own.
secret_service_answers() {
  command -v dbus-send >/dev/null 2>&1 || return 1
  timeout 5 dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections \
    >/dev/null 2>&1
}
if [ -z "${VESK_KEYCHAIN_DIR:-}" ] && ! secret_service_answers; then
  keys="${XDG_DATA_HOME:-$HOME/.local/share}/vesk/keychain"
  (umask 077 && mkdir -p "$keys")
  chmod 0700 "$keys"
  export VESK_KEYCHAIN_DIR="$keys"
  echo "run-daemon: no Secret Service answers, so the database keys are kept in files in $keys (VESK_KEYCHAIN_DIR)" >&2
fi

exec "$root/build/bin/vesk-daemon" "$@"
