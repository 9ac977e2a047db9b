#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVISK_BENCHMARKS=ON
cmake --build build/release -j "$(nproc)"
# Run from the build folder: the log file lands where a program runs.
cd build/release
for b in bench/*_bench; do
  echo "== $(basename "$b")"
  "$b" "$@"
done
