#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and plays two games against each other on this
# machine: a hosting process and a joining one on 127.0.0.1, each on a port the system picks. The host hosts a
# lobby through its menu, the joiner comes in with "+connect_lobby"; each takes a driver's seat of its own in
# the lobby (the host team 1's, the joiner team 2's), both ready, enter the game together and race the yard
# with the host's AI cars. Both windows are headless; pictures of each (the host's every 30 frames, the
# joiner's every 10) are kept under build/release/online/host/frames and build/release/online/join/frames, with
# their logs beside them (build/release/online/host.log, join.log). The run ends both games once both are back
# in the lobby after the race's results, and exits 0 only then; a game that ends before (its frames or the time
# limit run out, it fails) makes the run exit 1 and say which and where it stopped.
# Usage: scripts/run_online.sh [seconds, default 1500]
# The first race of one process stays scripts/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target TarviskGame
out="$root/build/release/online"
data="$root/build/release/data_root"
program="$root/Tarvisk/src/program/tests"
echo "the two games' pictures go to $out/host/frames and $out/join/frames"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The seats: the host moves the lobby's focus to its third row's Take button, the joiner to its fifth's.
sh "$program/online_seat_keys.sh" "$data/Tarvisk/media/input/first_race_host.input" 900 2 200 > "$scratch/host.input"
sh "$program/online_seat_keys.sh" "$data/Tarvisk/media/input/first_race_join.input" 450 4 380 > "$scratch/join.input"
set +e
ONLINE_RUN_HOST_INPUT="$scratch/host.input" ONLINE_RUN_JOIN_INPUT="$scratch/join.input" ONLINE_RUN_END_IN_LOBBY=1 \
    PLATFORM_CLOSE_AFTER_FRAMES="${PLATFORM_CLOSE_AFTER_FRAMES:-20000}" \
    sh "$program/online_race_run.sh" "$root/build/release/bin/TarviskGame" "$data" "$out" "${1:-1500}"
code=$?
set -e
failed=0
[ "$code" -eq 0 ] || {
    echo "the games did not end well (the run's status $code)"
    failed=1
}
for side in host join; do
    log="$out/$side.log"
    if ! grep -q 'GameSceneGameState: event states .*EventResultState' "$log" 2>/dev/null; then
        echo "the $side's race never reached its results; its last state: $(grep 'event states' "$log" 2>/dev/null |
            tail -1)"
        failed=1
    elif ! grep -q 'MainMenuState: back in the lobby' "$log"; then
        echo "the $side did not come back into the lobby after its race's results"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "the online race did not play to its end; the logs are $out/host.log and $out/join.log"
    exit 1
fi
echo "both games raced to the results and came back into the lobby"
grep -h 'racers' "$out/host.log" | tail -1
