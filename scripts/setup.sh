#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and fetches the pinned third-party sources.
# Idempotent: does nothing when everything is already in place.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.env
. "$root/scripts/deps.env"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else echo "setup: need root (or sudo) to run: $*" >&2; exit 1
  fi
}

packages=(
  build-essential cmake ninja-build pkg-config ca-certificates xz-utils
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libre2-dev libfmt-dev
  libtesseract-dev tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-eng fonts-wqy-microhei
  libheif-dev libturbojpeg0-dev libx11-dev libxext-dev libxrandr-dev libxss-dev libxdamage-dev libxfixes-dev
  libsystemd-dev libsecret-1-dev libatspi2.0-dev at-spi2-core qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb x11-utils openbox xdotool xterm trayer clang-19 libclang-rt-19-dev libomp-19-dev b3sum gnome-keyring dbus dbus-x11
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Any npm will do for `npm pack`; the machine may carry one outside Debian's packages.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

deps="$root/.deps"
mkdir -p "$deps"

verify() { # file sha256
  local got
  got=$(sha256sum "$1" | cut -d' ' -f1)
  if [ "$got" != "$2" ]; then
    echo "setup: checksum mismatch for $(basename "$1"): expected $2, got $got" >&2
    exit 1
  fi
}

# SQLCipher amalgamation, taken from the npm archive without running any of its scripts.
stamp="$SQLCIPHER_NPM_SHA256"
if [ "$(cat "$deps/sqlcipher/.stamp" 2>/dev/null)" != "$stamp" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --ignore-scripts --silent "$SQLCIPHER_NPM_PACKAGE" >/dev/null)
  tgz=$(ls "$tmp"/*.tgz)
  verify "$tgz" "$SQLCIPHER_NPM_SHA256"
  tar -xzf "$tgz" -C "$tmp" package/deps/sqlcipher-amalgamation/sqlite3.c package/deps/sqlcipher-amalgamation/sqlite3.h
  rm -rf "$deps/sqlcipher"; mkdir -p "$deps/sqlcipher"
  cp "$tmp"/package/deps/sqlcipher-amalgamation/sqlite3.{c,h} "$deps/sqlcipher/"
  echo "$stamp" > "$deps/sqlcipher/.stamp"
  rm -rf "$tmp"
  echo "setup: SQLCipher $SQLCIPHER_VERSION (SQLite $SQLITE_VERSION) sources in .deps/sqlcipher"
fi

# BLAKE3 reference C implementation, from Debian's Rust source package, unpacked without installing it.
stamp="$BLAKE3_DEB_SHA256"
if [ "$(cat "$deps/blake3/.stamp" 2>/dev/null)" != "$stamp" ]; then
  tmp=$(mktemp -d)
  chmod 0777 "$tmp" # apt's download sandbox user must be able to write here
  (cd "$tmp" && apt-get download -qq "$BLAKE3_DEB_PACKAGE=$BLAKE3_DEB_VERSION" 2>/dev/null)
  deb=$(ls "$tmp"/*.deb)
  verify "$deb" "$BLAKE3_DEB_SHA256"
  dpkg -x "$deb" "$tmp/x"
  rm -rf "$deps/blake3"; mkdir -p "$deps/blake3"
  cp "$tmp/x/usr/share/cargo/registry/blake3-$BLAKE3_VERSION/c/"*.{c,h,S} "$deps/blake3/"
  echo "$stamp" > "$deps/blake3/.stamp"
  rm -rf "$tmp"
  echo "setup: BLAKE3 $BLAKE3_VERSION C sources in .deps/blake3"
fi

# The official MCP TypeScript SDK, the bridge's real client in the tests: the exact versions of the
# committed lock file (npm ci checks their integrity), no install scripts.
sdk_src="$root/apps/vesk-mcp/tests/sdk"
stamp=$(sha256sum "$sdk_src/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$deps/mcp-sdk/.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$deps/mcp-sdk"; mkdir -p "$deps/mcp-sdk"
  cp "$sdk_src/package.json" "$sdk_src/package-lock.json" "$deps/mcp-sdk/"
  (cd "$deps/mcp-sdk" && npm ci --ignore-scripts --no-audit --no-fund --silent)
  echo "$stamp" > "$deps/mcp-sdk/.stamp"
  echo "setup: MCP TypeScript SDK in .deps/mcp-sdk"
fi
