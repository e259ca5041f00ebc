#!/usr/bin/env bash
# Installs everything the engine needs to build and its tests need to run,
# from Debian's packages. When every package is already installed it does
# nothing and succeeds, whoever runs it; only when something is missing does
# it need root (as root it calls apt-get, otherwise it asks through sudo).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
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
[ "${#missing[@]}" -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "install-deps.sh: missing ${missing[*]}; run as root to install them (it calls apt-get)" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
