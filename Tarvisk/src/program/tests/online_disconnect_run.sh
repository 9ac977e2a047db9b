#!/bin/sh
# The two-process run of online_race_run.sh in a scratch folder, each computer driving a car of its own (<game>
# is TarviskGameDriven) beside the host's AI cars, with the joiner's computer vanishing ten seconds into its race
# (its process killed, so no goodbye reaches the host). Checked from the host's log: the race had started with
# the joiner's player aboard, the host finds the joiner's computer gone during the race and takes its player
# offline, and races on to the finish and back into its lobby by itself; and from its pictures: they show the
# joiner's car, and its own race moving on (check_online_frames.py).
# Usage: online_disconnect_run.sh <game> <source root>
set -u
game="$1"
root="$2"
. "$(dirname "$0")/online_pair.sh"
race_pair host.log ONLINE_RUN_DROP_JOINER=10 ONLINE_RUN_END_IN_LOBBY=1 PLATFORM_CLOSE_AFTER_FRAMES=6000 \
    ONLINE_RUN_HOST_EVERY=10
log="$scratch/run/host.log"
# The host's log from the race's start on.
sed -n '/event states EventPlayingState/,$p' "$log" > "$scratch/race.log"
expect_in_race() {
    if ! grep -q "$1" "$scratch/race.log"; then
        echo "the host's log lacks, once its race runs: $1"
        failed=1
    fi
}
if ! grep -q 'MainMenuState: racers.* Guest(CT_NETWORK class 1 team 2 ' "$log"; then
    echo "the host did not race the joiner's car"
    failed=1
fi
expect host 'MainMenuState: racers.* Host(CT_HUMAN class 1 team 1 '
expect_in_race 'RakNetBackend::receive.*left'
expect_in_race 'the computer of Guest left the game; the player is offline'
expect_in_race 'event states EventPlayingState > EventFinishedState'
expect_in_race 'RaceTrack: .* finished 2 laps'
expect_in_race 'MainMenuState: back in the lobby'
expect_in_race 'RaceTrack: Host \(finished \|did not finish\)'
python3 "$root/Tarvisk/src/program/tests/check_online_frames.py" "$log" "$scratch/run/host/frames" || failed=1
verdict 'MainMenuState|NetworkEntity|RakNetBackend|Network.*Controller|GameSceneGameState' 40 "$log"
