#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and plays two games against each other on this
# machine: a hosting process and a joining one on 127.0.0.1, each on a port the system picks. The host hosts a
# lobby through its menu, the joiner comes in with "+connect_lobby"; each takes a driver's seat of its own in
# the lobby (the host team 1's, the joiner team 2's), both ready, enter the game together and race the ridge
# with the host's AI cars. The game played is TarviskGameDriven: TarviskGame with an unattended driver at pad 0
# that drives the local human's car from where it is (Tarvisk/src/program/PadRaceDriver.h), through the human
# driver's own controller; the input scripts play the menus and the lobby. Both windows are headless; pictures
# of each (the host's every 30 frames, the joiner's every 10) are kept under build/release/online/host/frames
# and build/release/online/join/frames, with their logs beside them (build/release/online/host.log, join.log).
# The run ends both games once both are back in the lobby after the race's results, and exits 0 only then, with
# both humans' results in both logs and the two logs agreeing on every lap and result (compare_online_logs.py:
# places, and times within 0.05 s); otherwise it exits 1 and says what was missing and where each game stopped.
# A human's result is its finish, or, for a car still racing 20 s of its computer's race time after the first
# finish, its end by the race's time-out, as the race's rules give it: the run says so, and fails a car ended
# sooner or ended on one computer only.
# With --shooter the joiner takes the host's shooter seat instead (team 1's second row) and rides in the turret
# of the host's car while the host drives it: the run then also checks that the joiner's log has it controlling
# a turret on Host's car once the race runs and its HUD showing a weapon with the shooter's own ammunition count,
# and that its pictures of the race follow the car (check_shooter_frames.py: never a view of grass alone, the
# view moving on); only the host's human finishes then.
# Usage: scripts/run_online.sh [--shooter] [seconds, default 1500]
# The first race of one process stays scripts/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
shooter=0
if [ "${1:-}" = --shooter ]; then
    shooter=1
    shift
fi
root="$(pwd)"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(env -u OMP_THREAD_LIMIT nproc)" --target TarviskGameDriven
out="$root/build/release/online"
data="$root/build/release/data_root"
program="$root/Tarvisk/src/program/tests"
echo "the two games' pictures go to $out/host/frames and $out/join/frames"
# The seats (online_race_run.sh puts their lobby keys into the input scripts): the host takes its third row, the
# joiner its fifth, or with --shooter its fourth, the turret of the host's car.
humans="Host Guest"
seats=drivers
if [ "$shooter" -eq 1 ]; then
    humans="Host"
    seats=shooter
fi
set +e
# Both keep every tenth frame, so that the ten seconds of the results each shows are in its pictures.
ONLINE_RUN_SEATS="$seats" ONLINE_RUN_END_IN_LOBBY=1 ONLINE_RUN_HOST_EVERY=10 \
    PLATFORM_CLOSE_AFTER_FRAMES="${PLATFORM_CLOSE_AFTER_FRAMES:-20000}" \
    sh "$program/online_race_run.sh" "$root/build/release/bin/TarviskGameDriven" "$data" "$out" "${1:-1500}"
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
# Each human has its result, as both computers saw it: its finish, or the time-out's end of its race.
for side in host join; do
    for name in $humans; do
        if ! grep -q -E "RaceTrack: $name (finished |did not finish)" "$out/$side.log" 2>/dev/null; then
            echo "the $side's log has no result of $name: $(grep -h "RaceTrack: $name " "$out/$side.log" 2>/dev/null |
                tail -1)"
            failed=1
        fi
    done
done
for name in $humans; do
    ended=$(grep -h -E "RaceTrack: $name did not finish \(" "$out/host.log" "$out/join.log" 2>/dev/null | head -1 || true)
    [ -z "$ended" ] ||
        echo "$name was still racing when the race's time-out fell, 20 s after the first finish: ${ended#*RaceTrack: }"
done
# The pictures each kept of its results screen: picture P shows engine frame P less the loading frames, from the
# frame the results state was entered to the one the race's unloading began.
for side in host join; do
    shown=$(sed -n 's/^.*event states \(.*EventResultState\|EventUnloadState\) (frame \([0-9]*\), loading frames \([0-9]*\))$/\2 \3/p' \
        "$out/$side.log" 2>/dev/null | {
        read -r from loading || exit 0
        read -r to unloading || to=""
        [ -n "$to" ] || exit 0
        ls "$out/$side/frames" | sed -n 's/^frame_0*\([0-9][0-9]*\)\.png$/\1/p' | sort -n |
            awk -v a=$((from + loading)) -v b=$((to + unloading)) '$1 >= a && $1 < b { printf "frame_%06d.png\n", $1 }'
    })
    if [ -z "$shown" ]; then
        echo "the $side kept no picture of its results screen"
        failed=1
    else
        echo "the $side's results screen: $(echo "$shown" | wc -l) pictures, $(echo "$shown" | head -1) to $(echo "$shown" |
            tail -1) in $out/$side/frames"
    fi
done
if [ "$shooter" -eq 1 ]; then
    # The joiner's shooter sits in the turret of the host's car, and its HUD names what it shoots with.
    seat=$(grep -h 'KestruneTurretGamePlayer: Guest controls turret ' "$out/join.log" 2>/dev/null | head -1 || true)
    case "$seat" in
    *"on Host's car") echo "the joiner's shooter: ${seat#*KestruneTurretGamePlayer: }" ;;
    *)
        echo "the joiner's shooter did not take the turret of Host's car: ${seat:-no turret at all}"
        failed=1
        ;;
    esac
    shown=$(grep -h 'TurretPlayerHUD: Guest has ' "$out/join.log" 2>/dev/null | sed 's/^.*TurretPlayerHUD: Guest has //' ||
        true)
    if [ -z "$shown" ]; then
        echo "the joiner's shooter HUD never showed a weapon"
        failed=1
    else
        echo "the joiner's shooter HUD showed: $(echo "$shown" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
    fi
    python3 "$program/check_shooter_frames.py" "$out/join.log" "$out/join/frames" || failed=1
fi
if [ "$failed" -eq 0 ] && ! python3 "$program/compare_online_logs.py" "$out/host.log" "$out/join.log"; then
    echo "the two games did not see the same race"
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    echo "the online race did not play to its end; the logs are $out/host.log and $out/join.log"
    exit 1
fi
echo "both games raced to the results and came back into the lobby, and agree on the race:"
grep -h 'racers' "$out/host.log" | tail -1
grep -h -E 'RaceTrack: .* (finished |did not finish)' "$out/host.log"
