#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
# The window is headless; without a close request it would run for ever, so
# the run ends after a number of frames unless the caller sets another.
export PLATFORM_CLOSE_AFTER_FRAMES="${PLATFORM_CLOSE_AFTER_FRAMES:-300}"
cd Tarvisk/bin
exec ../../build/release/bin/TarviskGame "$@"
