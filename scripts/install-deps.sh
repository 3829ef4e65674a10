#!/usr/bin/env bash
# Installs everything the build, the tests and the program need, from Debian's
# packages only. Safe to run again: when every package is present it only
# checks and returns.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  libsdl2-dev libimgui-dev libstb-dev
  tcc libtcc-dev
  binutils-arm-none-eabi gcc-arm-none-eabi libnewlib-arm-none-eabi
  xvfb xdotool x11-apps x11-utils imagemagick sox
  zenity fonts-lato
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
