#!/usr/bin/env bash
# Installs everything the engine needs to build and its tests need to run,
# from Debian's packages. Run as root on a fresh Debian machine.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root (it calls apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config
  liblua5.4-dev lua5.4
  liblodepng-dev
  libx11-dev libasound2-dev
  libgtest-dev libgmock-dev
  xvfb xdotool x11-apps x11-utils xfonts-base sox alsa-utils
  python3 imagemagick
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
