#!/usr/bin/env bash
# Installs the Debian packages to build, run and test the game; does nothing for those already there.
set -euo pipefail

# Building: the compilers, a faster linker (lld), CMake and the libraries the game and its media generators are
# built on (scripts/check_build_packages.py checks this set against the build's find calls); espeak-ng and sox
# speak the announcer's lines; the build copies the GUI's fonts (fonts-dejavu-core) into its generated media and
# draws the icon's sizes (librsvg2-bin); cpack -G DEB reads the runtime dependencies with dpkg-dev and file.
build_packages=(
  g++ cmake ninja-build ccache lld pkg-config python3 espeak-ng sox fonts-dejavu-core librsvg2-bin dpkg-dev file
  zlib1g-dev libstb-dev libsquish-dev libtiff-dev libboost-dev libtinyxml-dev libbullet-dev libenet-dev
  libfreetype-dev libutfcpp-dev libdw-dev libcurl4-openssl-dev libsodium-dev libegl-dev libepoxy-dev libsdl2-dev libsndfile1-dev
  libassimp-dev libglm-dev libpng-dev libjpeg62-turbo-dev
)
# Running: the GL drivers a headless run (through EGL) and a window draw with; the software one renders on any CPU.
run_packages=(
  libgl1-mesa-dri libegl-mesa0
)
# Testing, fuzzing and benchmarks: the frameworks, the formatter, and the independent references and tools the tests
# check the game against (geometry, image, text, sound, shader, password-hash and allocator peers), a virtual X
# server, the key presser and a window manager for the window tests, tcpdump for the online capture check, and
# the metainfo's validator and man for the installed desktop parts.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
  libssl-dev libqhull-dev assimp-utils libcairo2-dev libmimalloc-dev libjemalloc-dev appstream man-db
  python3-shapely python3-numpy python3-scipy imagemagick tesseract-ocr libxml2-utils
  glslang-tools argon2 xvfb xdotool openbox tcpdump
)
packages=("${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}")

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
