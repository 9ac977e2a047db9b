#!/bin/sh
# The two-process run of online_race_run.sh in a scratch folder, with the joiner's computer vanishing ten
# seconds into its race (its process killed, so no goodbye reaches the host). Checked from the host's log: the
# race had started with the joiner's player aboard, the host finds the joiner's computer gone during the race
# and takes its player offline, and races on to the finish and back into its lobby by itself.
# Usage: online_disconnect_run.sh <game> <source root>
set -u
game="$1"
root="$2"
. "$(dirname "$0")/online_pair.sh"
race_pair host.log ONLINE_RUN_DROP_JOINER=10 ONLINE_RUN_END_IN_LOBBY=1 PLATFORM_CLOSE_AFTER_FRAMES=6000
log="$scratch/run/host.log"
# The host's log from the race's start on.
sed -n '/event states EventPlayingState/,$p' "$log" > "$scratch/race.log"
expect_in_race() {
    if ! grep -q "$1" "$scratch/race.log"; then
        echo "the host's log lacks, once its race runs: $1"
        failed=1
    fi
}
if ! grep -q 'MainMenuState: racers.*Guest(CT_NETWORK' "$log"; then
    echo "the host did not race the joiner's player"
    failed=1
fi
expect_in_race 'RakNetBackend::receive.*left'
expect_in_race 'the computer of Guest left the game; the player is offline'
expect_in_race 'event states EventPlayingState > EventFinishedState'
expect_in_race 'RaceTrack: .* finished 2 laps'
expect_in_race 'MainMenuState: back in the lobby'
verdict 'MainMenuState|NetworkEntity|RakNetBackend|Network.*Controller|GameSceneGameState' 40 "$log"
