# Where the daemon keeps its database keys, for scripts/run-daemon.sh (sourced, not run).
#
# The daemon keeps its keys in a Secret Service and never falls back on its own. Where no Secret
# Service can keep them (none answers, or the one that answers has no default collection to store
# in, as gnome-keyring started on demand outside a desktop session has none), the keys go to a
# private folder of the user's own instead. Once the folder holds keys it stays in use: the
# databases are keyed with them.

# choose_keychain CHECK: exports VESK_KEYCHAIN_DIR as the key folder when the keys must go there,
# and says so in one line; leaves a VESK_KEYCHAIN_DIR that is already set alone. CHECK is the
# vesk-keychain-check program, which asks the Secret Service what the daemon's own write asks.
choose_keychain() {
  local check=$1
  [ -n "${VESK_KEYCHAIN_DIR:-}" ] && return 0
  local keys="${XDG_DATA_HOME:-$HOME/.local/share}/vesk/keychain"
  local said
  if [ -n "$(ls -A "$keys" 2>/dev/null)" ]; then
    said="the database keys are kept in files in $keys (VESK_KEYCHAIN_DIR), where earlier runs put them"
  else
    local answer status=0
    answer=$("$check" vesk.store.user vesk 2>&1) || status=$?
    # 3: no Secret Service can keep them; any other refusal is the daemon's to report.
    [ "$status" -eq 3 ] || return 0
    said="the Secret Service cannot keep the database keys (${answer%%;*}), so they are kept in files in $keys (VESK_KEYCHAIN_DIR)"
  fi
  (umask 077 && mkdir -p "$keys")
  chmod 0700 "$keys"
  export VESK_KEYCHAIN_DIR="$keys"
  echo "run-daemon: $said" >&2
}
