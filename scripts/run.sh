#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
if [ -x build/release/bin/TarviskGame ]; then
  cd Tarvisk/bin
  exec ../../build/release/bin/TarviskGame "$@"
else
  echo "Built the libraries; the program TarviskGame is not built yet (it would run from Tarvisk/bin)."
fi
