#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVISK_FUZZ=ON
cmake --build build/fuzz -j "$jobs"
shopt -s nullglob
root=$(pwd)
# Run from the build folder: targets that log leave their log file there.
cd build/fuzz
for f in fuzz/*_fuzzer; do
  name=$(basename "$f")
  corpus="corpus/$name"
  mkdir -p "$corpus"
  # The committed seeds beside the target's source are read as a second corpus; new inputs go to the first, here
  # in the build folder, so the source tree stays as it is.
  seeds=$(find "$root/Engine" "$root/Korvane" "$root/Tarvisk" "$root/Platform" -type d -path "*/fuzz/corpus/$name" \
    -print -quit 2>/dev/null || true)
  echo "== $name for ${seconds}s${seeds:+ from the seeds in ${seeds#"$root"/}}"
  "$f" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 "$corpus" ${seeds:+"$seeds"}
done
