#!/usr/bin/env bash
# Installs everything the engine needs to build and its tests need to run,
# from Debian's packages; with the argument "aarch64", what the aarch64 cross
# build and its runs under qemu-user need instead (tools/test-aarch64.sh):
# the cross compiler, qemu-user, and the arm64 builds of the libraries beside
# the host's. When every package is already installed it does nothing and
# succeeds, whoever runs it; only when something is missing does it need root
# (as root it calls apt-get, otherwise it asks through sudo).
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  liblua5.4-dev lua5.4
  liblodepng-dev
  libx11-dev libxext-dev libasound2-dev
  libpixman-1-dev
  libgtest-dev libgmock-dev
  xvfb xdotool x11-apps x11-utils xfonts-base sox alsa-utils
  python3 imagemagick
  locales
)
if [ "${1:-}" = aarch64 ]; then
  packages=(
    g++-aarch64-linux-gnu qemu-user
    liblua5.4-dev:arm64 liblodepng-dev:arm64 libx11-dev:arm64 libxext-dev:arm64 libasound2-dev:arm64 libgtest-dev:arm64
  )
fi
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
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${as_root[@]}" dpkg --add-architecture arm64
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
