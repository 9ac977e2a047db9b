#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing for those already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config python3 clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev libglm-dev libstb-dev libsquish-dev imagemagick tesseract-ocr
  libboost-dev libmimalloc-dev libjemalloc-dev libtinyxml-dev libbullet-dev python3-shapely libenet-dev libfreetype-dev libutfcpp-dev libdw-dev
  libsodium-dev argon2
  libegl-dev libepoxy-dev libsdl2-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth xdotool
  fonts-dejavu-core libcairo2-dev
  libqhull-dev libassimp-dev assimp-utils
  libtiff-dev libxml2-utils glslang-tools
  libsndfile1-dev sox
  python3-numpy python3-scipy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
