#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Kavrin.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev libssl-dev libsodium-dev
  libasio-dev nlohmann-json3-dev libbrotli-dev libpulse-dev libx11-dev libxtst-dev libgtest-dev
  # tests: display, window manager and notification area, web driver, credential store, audio,
  # signatures, certificates, desktop entry, icon drawing
  xvfb xauth openbox trayer webkit2gtk-driver dbus dbus-x11 gnome-keyring pulseaudio espeak-ng minisign openssl python3
  desktop-file-utils librsvg2-bin
  # benchmarks: the native text recognition baseline
  tesseract-ocr
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node.js 20.19 or newer builds the page (Vite 8); Debian's own package is older, so an existing
# Node.js is kept and only a missing one is installed.
if ! command -v node > /dev/null; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' ||
  { echo "Node.js 20.19 or newer is needed to build the page (found $(node --version))" >&2; exit 1; }

(cd web && npm ci --no-audit --no-fund --loglevel=error)
# The speech library, pinned by its lock file; the build copies it beside the executable.
(cd deps/speech-engine && npm ci --no-audit --no-fund --loglevel=error)
