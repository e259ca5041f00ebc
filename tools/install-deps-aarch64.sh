#!/usr/bin/env bash
# Installs what the aarch64 cross build and its runs under qemu-user need:
# Debian's cross compiler, qemu-user, and the arm64 builds of the engine's
# libraries and of GoogleTest beside the host's (multiarch). Does nothing, and
# needs no root, when everything is already installed.
set -euo pipefail
host_packages=(g++-aarch64-linux-gnu qemu-user)
arm64_packages=(liblua5.4-dev:arm64 liblodepng-dev:arm64 libx11-dev:arm64 libasound2-dev:arm64
                libgtest-dev:arm64)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${host_packages[@]}" "${arm64_packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps-aarch64.sh: missing ${missing[*]}; run as root (it calls dpkg and apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
