#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and plays two games against each other on this
# machine: a hosting process and a joining one on 127.0.0.1, each on a port the system picks. The host hosts a
# lobby through its menu, the joiner comes in with "+connect_lobby", both ready, enter the game together and
# race the yard: the host's AI cars drive, the host's player stands on the grid and the joiner rides as its
# shooter; the joiner shows the host's cars. Both windows are headless; pictures of each (the host's every
# 30 frames, the joiner's every 10) are kept under build/release/online/host/frames and
# build/release/online/join/frames, with their logs beside them (build/release/online/host.log, join.log). The first race of one process stays scripts/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target TarviskGame
out="$root/build/release/online"
echo "the two games' pictures go to $out/host/frames and $out/join/frames"
# The build's data root: the sources' layout with the media the build generated merged into Tarvisk/media.
exec sh Tarvisk/src/program/tests/online_race_run.sh "$root/build/release/bin/TarviskGame" "$root/build/release/data_root" "$out" "${1:-900}"
