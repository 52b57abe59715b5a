#!/usr/bin/env bash
# TallowBrook Self-Hosted installer for Linux and macOS.
#
#   curl -fsSL __TB_SITE_URL__/install.sh | sudo bash      the latest release
#   sudo bash install-linux.sh /path/to/tallowbrook          an executable you already have
#
# A downloaded release is installed only when its SHA-256 is the one the release manifest names
# and the manifest's Ed25519 signature over platform, version and digest holds against the release
# key below, which this script carries from the build that served it.
set -euo pipefail

SITE_URL="__TB_SITE_URL__"
MANIFEST_URL="${MANIFEST_URL:-__TB_MANIFEST_URL__}"
RELEASE_PUBKEY="__TB_RELEASE_PUBKEY__"

INSTALL_DIR="/opt/tallowbrook"
BINARY="${INSTALL_DIR}/tallowbrook"
DATA_DIR="${INSTALL_DIR}/data"
LOOPBACK_ADDR="127.0.1.120"
HOSTS_LINE="${LOOPBACK_ADDR} tallowbrook"
UNIT_FILE="/etc/systemd/system/tallowbrook.service"
LOOPBACK_PLIST="/Library/LaunchDaemons/nz.tallowbrook.loopback.plist"
SERVICE_USER="${SUDO_USER:-${USER:-$(id -un)}}"

GREEN=$'\033[0;32m'
YELLOW=$'\033[1;33m'
RED=$'\033[0;31m'
NC=$'\033[0m'
info() { printf '%s[TallowBrook]%s %s\n' "$GREEN" "$NC" "$*"; }
warn() { printf '%s[WARN]%s %s\n' "$YELLOW" "$NC" "$*" >&2; }
error() { printf '%s[ERROR]%s %s\n' "$RED" "$NC" "$*" >&2; }
die() {
  error "$@"
  exit 1
}

TMP_FILES=()
cleanup() {
  if [ "${#TMP_FILES[@]}" -gt 0 ]; then rm -rf "${TMP_FILES[@]}"; fi
}
trap cleanup EXIT

# ---- 1. root, machine and system ----

if [ "$(id -u)" -ne 0 ]; then
  die "This installer must be run as root (sudo bash install-linux.sh)"
fi

MACHINE="$(uname -m)"
case "$MACHINE" in
  x86_64) ARCH="amd64" ;;
  aarch64 | arm64) ARCH="arm64" ;;
  armv7* | armhf) ARCH="arm" ;;
  *) die "Unsupported architecture: ${MACHINE}" ;;
esac
OS="$(uname -s | tr '[:upper:]' '[:lower:]')"
case "$OS" in
  linux | darwin) ;;
  *) die "Unsupported operating system: ${OS}" ;;
esac

# macOS answers only 127.0.0.1 on its loopback interface: the app's address needs an alias there,
# kept across restarts by a launchd job. Without the tools for both there is no working install.
if [ "$OS" = "darwin" ]; then
  if ! command -v ifconfig >/dev/null 2>&1 || ! command -v launchctl >/dev/null 2>&1 ||
    [ ! -d "$(dirname "$LOOPBACK_PLIST")" ]; then
    die "Unsupported: this Mac cannot get the loopback alias ${LOOPBACK_ADDR} (ifconfig, launchctl and $(dirname "$LOOPBACK_PLIST") are needed)"
  fi
fi

# ---- helpers of the download ----

# One text member of the manifest ("version"), or of the entry of an operating system ("linux"
# "url"); empty when python3 is missing, the manifest does not parse or the member is absent.
manifest_get() {
  command -v python3 >/dev/null 2>&1 || return 0
  printf '%s' "$MANIFEST" | python3 -c '
import json, sys
try:
    m = json.load(sys.stdin)
    v = m[sys.argv[1]] if len(sys.argv) == 2 else m[sys.argv[1]][sys.argv[2]]
    if isinstance(v, str) and "\n" not in v:
        print(v)
except Exception:
    pass
' "$@" 2>/dev/null || true
}

# The SHA-256 of a file in lower-case hex, with whichever tool the system has.
sha256_of() {
  if command -v sha256sum >/dev/null 2>&1; then
    sha256sum "$1" | cut -d' ' -f1
  elif command -v shasum >/dev/null 2>&1; then
    shasum -a 256 "$1" | cut -d' ' -f1
  else
    "$OPENSSL" dgst -sha256 -r "$1" | cut -d' ' -f1
  fi
}

# An OpenSSL 3 (Ed25519 over raw input): the system's, else Homebrew's on a Mac (whose own
# LibreSSL cannot check the signature).
find_openssl() {
  local c
  for c in openssl /opt/homebrew/opt/openssl@3/bin/openssl /usr/local/opt/openssl@3/bin/openssl; do
    if command -v "$c" >/dev/null 2>&1 && "$c" version 2>/dev/null | grep -Eq '^OpenSSL ([3-9]|[1-9][0-9])\.'; then
      printf '%s\n' "$c"
      return 0
    fi
  done
  return 1
}

# Whether the base64 signature is the release key's over the release's platform, version and digest.
signature_holds() {
  local dir
  dir="$(mktemp -d /tmp/tallowbrook-sig-XXXXXX)"
  TMP_FILES+=("$dir")
  printf '%s\n' "$RELEASE_PUBKEY" >"$dir/release.pub"
  printf 'tallowbrook-release-v1|%s|%s|%s' "$1" "$2" "$3" >"$dir/message"
  printf '%s' "$4" | "$OPENSSL" base64 -d -A >"$dir/sig" 2>/dev/null || return 1
  "$OPENSSL" pkeyutl -verify -pubin -inkey "$dir/release.pub" -rawin -in "$dir/message" \
    -sigfile "$dir/sig" >/dev/null 2>&1
}

# ---- 2. the executable: given, or the latest release ----

TMP_BINARY=""
if [ "$#" -ge 1 ]; then
  SOURCE="$1"
else
  info "Fetching latest version from ${MANIFEST_URL} ..."
  MANIFEST=""
  if [ -n "$MANIFEST_URL" ]; then
    MANIFEST="$(curl -fsSL "$MANIFEST_URL" 2>/dev/null || true)"
  fi
  VERSION="$(manifest_get version)"
  URL="$(manifest_get "$OS" url)"
  if [ -z "$URL" ]; then
    error "Could not determine download URL from manifest."
    error "Download the binary manually from ${SITE_URL}/self-hosted/download"
    error "and run: sudo bash install-linux.sh /path/to/binary"
    exit 1
  fi
  # The manifest names one executable per system; it must be built for this machine.
  FILE="${URL##*/}"
  PLATFORM="${FILE#tallowbrook-}"
  PLATFORM="${PLATFORM%.exe}"
  if [ "$PLATFORM" = "$FILE" ]; then
    die "The manifest's ${OS} entry names no release executable: ${FILE}"
  fi
  if [ "$PLATFORM" != "${OS}-${ARCH}" ]; then
    die "Unsupported architecture: ${MACHINE} (the latest ${OS} release is built for ${PLATFORM#*-})"
  fi
  if [ -z "$RELEASE_PUBKEY" ]; then
    die "This installer carries no release key to check a download with; install a binary you have checked: sudo bash install-linux.sh /path/to/binary"
  fi
  OPENSSL="$(find_openssl)" || die "OpenSSL 3 is needed to check the release signature (on a Mac: brew install openssl@3)"
  SHA256="$(manifest_get "$OS" sha256 | tr '[:upper:]' '[:lower:]')"
  SIG="$(manifest_get "$OS" sig)"

  TMP_BINARY="$(mktemp /tmp/tallowbrook-XXXXXX)"
  TMP_FILES+=("$TMP_BINARY")
  info "Downloading ${VERSION} for ${OS}/${ARCH} ..."
  curl -fsSL -o "$TMP_BINARY" "$URL" || die "Download failed: ${URL}"

  # ---- 3. the download is the release the key signed ----
  ACTUAL="$(sha256_of "$TMP_BINARY")"
  if [ -z "$SHA256" ] || [ "$ACTUAL" != "$SHA256" ]; then
    rm -f "$TMP_BINARY"
    die "SHA-256 mismatch for ${FILE}: the manifest gives '${SHA256}', the download is '${ACTUAL}'"
  fi
  if [ -z "$SIG" ] || ! signature_holds "$PLATFORM" "$VERSION" "$ACTUAL" "$SIG"; then
    rm -f "$TMP_BINARY"
    die "Signature check failed for ${FILE} ${VERSION}: it is not a release signed by TallowBrook"
  fi
  chmod +x "$TMP_BINARY"
  SOURCE="$TMP_BINARY"
fi

if [ ! -f "$SOURCE" ]; then
  die "Binary not found: ${SOURCE}"
fi

# ---- 4. install ----

info "Installing TallowBrook Self-Hosted..."
mkdir -p "$INSTALL_DIR" "$DATA_DIR"
chmod 755 "$INSTALL_DIR"
# The service user owns the folder, so the program's self-update can replace its executable.
chown "${SERVICE_USER}:${SERVICE_USER}" "$INSTALL_DIR" 2>/dev/null || true
chown -R "${SERVICE_USER}:${SERVICE_USER}" "$DATA_DIR" 2>/dev/null || true

info "Installing binary..."
# Copied beside the old one and renamed over it: a running service keeps its old file.
NEW_BINARY="$(mktemp "${INSTALL_DIR}/.tallowbrook-XXXXXX")"
TMP_FILES+=("$NEW_BINARY")
cp "$SOURCE" "$NEW_BINARY"
chmod 755 "$NEW_BINARY"
chown "$SERVICE_USER" "$NEW_BINARY" 2>/dev/null || true
mv -f "$NEW_BINARY" "$BINARY"
if [ -n "$TMP_BINARY" ]; then rm -f "$TMP_BINARY"; fi

HAVE_SYSTEMD=0
if command -v systemctl >/dev/null 2>&1; then HAVE_SYSTEMD=1; fi

if [ "$HAVE_SYSTEMD" -eq 0 ]; then
  if command -v setcap >/dev/null 2>&1; then
    setcap 'cap_net_bind_service=+ep' "$BINARY"
    info "Port 443 capability granted via setcap (non-systemd)."
  else
    warn "setcap not found. Install libcap2-bin: sudo apt install libcap2-bin"
    warn "Or run directly: sudo ${BINARY}"
  fi
fi

info "Configuring hosts file..."
if grep -qxF "$HOSTS_LINE" /etc/hosts 2>/dev/null; then
  info "Hosts entry already present."
else
  # A file that does not end in a line feed gets one first, so the entry is a line of its own.
  if [ -s /etc/hosts ] && [ -n "$(tail -c 1 /etc/hosts)" ]; then printf '\n' >>/etc/hosts; fi
  printf '%s\n' "$HOSTS_LINE" >>/etc/hosts
  info "Added: ${HOSTS_LINE}"
fi

if [ "$OS" = "darwin" ]; then
  info "Adding loopback alias ${LOOPBACK_ADDR}..."
  ifconfig lo0 alias "$LOOPBACK_ADDR" up || die "Unsupported: could not add the loopback alias ${LOOPBACK_ADDR}"
  cat >"$LOOPBACK_PLIST" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key><string>nz.tallowbrook.loopback</string>
  <key>ProgramArguments</key>
  <array><string>/sbin/ifconfig</string><string>lo0</string><string>alias</string><string>${LOOPBACK_ADDR}</string><string>up</string></array>
  <key>RunAtLoad</key><true/>
</dict>
</plist>
PLIST
  chmod 644 "$LOOPBACK_PLIST"
  launchctl bootout system "$LOOPBACK_PLIST" >/dev/null 2>&1 || true
  launchctl bootstrap system "$LOOPBACK_PLIST" || die "Unsupported: launchd did not take the loopback alias job ${LOOPBACK_PLIST}"
  info "Loopback alias kept across restarts: ${LOOPBACK_PLIST}"
fi

if [ "$HAVE_SYSTEMD" -eq 1 ]; then
  info "Creating systemd service..."
  {
    printf '[Unit]\nDescription=TallowBrook Self-Hosted\nAfter=network.target\n'
    if [ -n "$SITE_URL" ]; then printf 'Documentation=%s/self-hosted\n' "$SITE_URL"; fi
    printf '\n[Service]\nType=simple\nUser=%s\nEnvironment=TALLOWBROOK_DATA_DIR=%s\nExecStart=%s\n' \
      "$SERVICE_USER" "$DATA_DIR" "$BINARY"
    printf 'Restart=on-failure\nRestartSec=5\nAmbientCapabilities=CAP_NET_BIND_SERVICE\n'
    printf 'CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n\n[Install]\nWantedBy=multi-user.target\n'
  } >"$UNIT_FILE"
  systemctl daemon-reload
  info "systemd service installed: tallowbrook.service"
fi

RULE="====================================================="
echo ""
echo "$RULE"
echo " TallowBrook installation complete!"
echo "$RULE"
echo ""
if [ "$HAVE_SYSTEMD" -eq 1 ]; then
  echo " Start service:  sudo systemctl start tallowbrook"
  echo " Enable on boot: sudo systemctl enable tallowbrook"
  echo " View logs:      sudo journalctl -u tallowbrook -f"
  echo ""
fi
echo " Or run directly (foreground, logs visible):"
echo "   TALLOWBROOK_DATA_DIR=${DATA_DIR} ${BINARY}"
echo ""
echo " First run: open https://tallowbrook in your browser."
echo " The app installs its TLS certificate automatically."
echo ""
warn "Firefox/Chrome: you may need to trust the local CA on first run."
warn "The app shows instructions at https://tallowbrook after startup."
