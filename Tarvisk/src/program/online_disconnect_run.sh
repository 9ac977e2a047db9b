#!/bin/sh
# The two-process run of online_race_run.sh in a scratch folder, with the joiner's computer vanishing ten
# seconds into its race (its process killed, so no goodbye reaches the host). Checked from the host's log: the
# race had started with the joiner's player aboard, the host finds the joiner's computer gone during the race
# and takes its player offline, and races on to the finish and back into its lobby by itself.
# Usage: online_disconnect_run.sh <game> <source root>
set -u
game="$1"
root="$2"
scratch=$(mktemp -d)
run=""
trap 'rm -rf "$scratch"' EXIT
trap 'kill $run 2>/dev/null; wait $run; exit 143' INT TERM
ONLINE_RUN_DROP_JOINER=10 ONLINE_RUN_END_IN_LOBBY=1 PLATFORM_CLOSE_AFTER_FRAMES=6000 \
    sh "$root/Tarvisk/src/program/online_race_run.sh" "$game" "$root" "$scratch/run" 1500 &
run=$!
wait $run || {
    tail -20 "$scratch/run/host.log" 2>/dev/null
    exit 1
}
log="$scratch/run/host.log"
failed=0
# The host's log from the race's start on.
sed -n '/event states EventPlayingState/,$p' "$log" > "$scratch/race.log"
expect() {
    if ! grep -q "$1" "$scratch/race.log"; then
        echo "the host's log lacks, once its race runs: $1"
        failed=1
    fi
}
if ! grep -q 'MainMenuState: racers.*Guest(CT_NETWORK' "$log"; then
    echo "the host did not race the joiner's player"
    failed=1
fi
expect 'RakNetBackend::receive.*left'
expect 'the computer of Guest left the game; the player is offline'
expect 'event states EventPlayingState > EventFinishedState'
expect 'RaceTrack: .* finished 2 laps'
expect 'MainMenuState: back in the lobby'
if [ "$failed" -ne 0 ]; then
    grep -h -E 'MainMenuState|NetworkEntity|RakNetBackend|Network.*Controller|GameSceneGameState' "$log" | head -40
fi
exit "$failed"
