#!/usr/bin/env bash
# Installs everything the build, the tests and the program need, from Debian's
# packages only. Safe to run again: when every package is present it only
# checks and returns.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: install-deps.sh
Installs the Debian packages that the build, the tests and the program need
and that are missing, with apt-get (through sudo when not run as root). When
every package is present it only checks and says so.

  install-deps.sh               all of that
  install-deps.sh --help, -h    this text

It reads no environment variable of its own (apt-get runs with
DEBIAN_FRONTEND=noninteractive).
TEXT
}

if [ $# -gt 0 ]; then
  case "$1" in
    -h | --help) usage; exit 0 ;;
    *)
      echo "install-deps.sh: unknown argument \"$1\": install-deps.sh takes none (install-deps.sh --help says what it does)" >&2
      exit 2
      ;;
  esac
fi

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
