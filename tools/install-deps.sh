#!/usr/bin/env bash
# Installs everything the engine needs to build and its tests need to run,
# from Debian's packages; with the argument "aarch64", what the aarch64 cross
# build and its runs under qemu-user need instead (tools/test-aarch64.sh):
# the cross compiler, qemu-user, and the arm64 builds of the libraries beside
# the host's. When every package is already installed it does nothing and
# succeeds, whoever runs it; only when something is missing does it need root
# (as root it calls apt-get, otherwise it asks through sudo).
#
# On a Mac (tools/test-macos.sh) it installs CMake and GoogleTest with
# Homebrew, and unpacks Lua's source into build/lua-source, where the build
# compiles it as C++ (no package of macOS has Lua's C++ build): Homebrew
# downloads the source of its lua formula and checks it against the
# formula's checksum. lodepng, which the tests' stand-in of the frameworks
# uses, is used when it is installed.
set -euo pipefail
if [ "$(uname -s)" = Darwin ]; then
  xcode-select -p > /dev/null 2>&1 || { echo "install-deps.sh: install the Xcode command line tools (xcode-select --install)" >&2; exit 1; }
  command -v brew > /dev/null || { echo "install-deps.sh: Homebrew is needed on a Mac" >&2; exit 1; }
  brew list --versions cmake googletest > /dev/null 2>&1 || brew install cmake googletest
  brew fetch --quiet --build-from-source lua
  tarball=$(brew --cache --build-from-source lua)
  lua_source="$(cd "$(dirname "$0")/.." && pwd)/build/lua-source"
  if [ "$(cat "$lua_source/.from" 2> /dev/null)" != "$tarball" ]; then
    rm -rf "$lua_source"
    mkdir -p "$lua_source"
    tar -xzf "$tarball" -C "$lua_source" --strip-components=1
    echo "$tarball" > "$lua_source/.from"
  fi
  exit 0
fi
packages=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  liblua5.4-dev lua5.4
  liblodepng-dev
  libx11-dev libxext-dev libasound2-dev
  libpixman-1-dev
  libgtest-dev libgmock-dev
  xvfb xdotool x11-apps x11-utils xfonts-base sox alsa-utils
  # a private sound server behind ALSA's "default" for the sound tests: the
  # daemon, its pacat and parec, and ALSA's pulse plugin
  pulseaudio pulseaudio-utils libasound2-plugins
  python3 imagemagick
  locales
  # the compile check of the macOS backend's AppKit and Foundation files
  # (tools/check-objc.sh): clang against GNUstep's headers
  clang libgnustep-gui-dev libgnustep-base-dev gnustep-back0.29 libblocksruntime-dev
  # the check that the C++ of the macOS programs needs no C++ library newer
  # than their oldest macOS (tools/check-macos-10.13.sh): libc++'s headers
  libc++-14-dev libc++abi-14-dev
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
