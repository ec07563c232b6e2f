#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Later work adds package names to PACKAGES; nothing else changes here.
set -euo pipefail

PACKAGES=(
  build-essential
  cmake
  clang-format
  make
  pkg-config
  libboost-dev
  libboost-program-options-dev
  libtinyxml2-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  qt6-base-dev
  libgl-dev
  libglu1-mesa-dev
  libegl-dev
  libopengl-dev
  libgl1-mesa-dri
  libqt6opengl6-dev
  xvfb
  xdotool
  qt6-charts-dev
  xauth
  fonts-dejavu-core
  gnuplot-nox
  python3
  python3-numpy
  python3-scipy
  python3-matplotlib
  python3-pytest
  parallel
  slurm-wlm
  munge
  ffmpeg
  dpkg-dev
  help2man
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
