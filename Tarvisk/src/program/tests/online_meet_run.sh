#!/bin/sh
# The two-process run of online_race_run.sh in a scratch folder, as scripts/run_online.sh plays it: <game> is
# TarviskGameDriven, the host drives team 1's car (blue) and the joiner team 2's (red), each by the game's
# unattended driver, beside the host's AI cars (teams 0 and 3). Checked from both logs: the joiner reaches the
# host and its lobby, each computer has the other as a peer and its players as racers in those seats, both enter
# the game from the lobby, both races start and end (the owner's enter-game time and the race's start reached
# both), each receives the other's car and both humans' results are in both logs. Neither may lose the other
# before the race starts. Then compare_online_logs.py: each shows the other's cars where their own computer put
# them, and both saw the same laps and finishes; and each one's pictures show the other's car, and its race no
# view of the ground from a car that stands (check_online_frames.py).
# ONLINE_MEET_POSES sets how far (metres, default 2) a received car may lie from its own computer's line; "none"
# prints the distances without a bound.
# Usage: online_meet_run.sh <game> <source root>
set -u
game="$1"
root="$2"
. "$(dirname "$0")/online_pair.sh"
# The run ends both games once both are back in the lobby after the race. Frames end each game at the latest:
# enough for the lobby, the load, the longest countdown and the race at the 30 frames a second a quiet machine
# runs, and on a busy one slower frames cover the same race sooner.
# The host keeps every tenth frame: the joiner's car starts ahead of it on the grid, and comes into its view
# now and then. ONLINE_MEET_FRAMES sets that end for a run that waits longer in the lobby (default 6000).
race_pair "host.log join.log" ONLINE_RUN_END_IN_LOBBY=1 PLATFORM_CLOSE_AFTER_FRAMES="${ONLINE_MEET_FRAMES:-6000}" \
    ONLINE_RUN_HOST_EVERY=10
refuse() {
    if grep -q "$2" "$scratch/run/$1.log"; then
        echo "the $1's log has: $(grep -m1 "$2" "$scratch/run/$1.log")"
        failed=1
    fi
}
for side in host join; do
    expect "$side" 'MainMenuState: in the lobby "Host'"'"'s game"'
    expect "$side" 'NetworkEntity::addPeer.*is connected'
    expect "$side" 'GameSceneGameState: event states EventCountdownState'
    expect "$side" 'GameSceneGameState: event states EventPlayingState'
    expect "$side" 'GameSceneGameState: event states EventPlayingState > EventFinishedState'
    expect "$side" 'MainMenuState: racers.*CT_NETWORK'
    expect "$side" 'MainMenuState: back in the lobby'
    refuse "$side" 'which does not own the lobby'
    refuse "$side" 'which is not connected, are ignored'
    refuse "$side" 'game has started without being ready'
    refuse "$side" 'time .* s from now, sent by peer .* is refused'
    refuse "$side" 'Other Players already started to race'
    # Each human's result: its finish, or its end by the race's time-out (compare_online_logs.py checks that both
    # computers give it and that no car was ended before the time-out).
    for name in Host Guest; do
        expect "$side" "RaceTrack: $name \(finished \|did not finish\)"
    done
done
# The seats: each drives a car of its own, and receives the other's.
expect host 'MainMenuState: racers.* Host(CT_HUMAN class 1 team 1 '
expect host 'MainMenuState: racers.* Guest(CT_NETWORK class 1 team 2 '
expect join 'MainMenuState: racers.* Guest(CT_HUMAN class 1 team 2 '
expect join 'MainMenuState: racers.* Host(CT_NETWORK class 1 team 1 '
expect host 'NetworkVehicleController: Guest sent at'
expect join 'NetworkVehicleController: Host sent at'
# The race starts after both have entered: neither lost the other on the way.
for side in host join; do
    before=$(sed -n '/EventPlayingState/q;p' "$scratch/run/$side.log" | grep -c 'RakNetBackend::receive.*left')
    if [ "$before" -ne 0 ]; then
        echo "the $side lost its peer before the race started"
        failed=1
    fi
done
# With ONLINE_RUN_RELAY the link really was poor: the relay lost and doubled some of what it carried.
if [ -n "${ONLINE_RUN_RELAY:-}" ] &&
    ! grep -q '^UdpRelay: [0-9]* datagrams in, [0-9]* sent on, [1-9][0-9]* lost, [1-9][0-9]* duplicated' \
        "$scratch/run/relay.log"; then
    echo "the relay lost or doubled nothing: $(tail -1 "$scratch/run/relay.log")"
    failed=1
fi
# ONLINE_MEET_ALSO=<script> checks more of the run: it is given the run's folder and fails the test by its code.
if [ -n "${ONLINE_MEET_ALSO:-}" ] && ! sh "$ONLINE_MEET_ALSO" check "$scratch/run"; then
    failed=1
fi
poses="${ONLINE_MEET_POSES:-2}"
if [ "$poses" = none ]; then
    python3 "$root/Tarvisk/src/program/tests/compare_online_logs.py" "$scratch/run/host.log" "$scratch/run/join.log" ||
        failed=1
else
    python3 "$root/Tarvisk/src/program/tests/compare_online_logs.py" "$scratch/run/host.log" "$scratch/run/join.log" \
        --poses "$poses" || failed=1
fi
# Each one's pictures show the other's car on the road (the host's the red car, the joiner's the blue one) and
# its race moving on, never the ground alone.
for side in host join; do
    [ "$side" = host ] && echo "the host's pictures:" || echo "the joiner's pictures:"
    python3 "$root/Tarvisk/src/program/tests/check_online_frames.py" "$scratch/run/$side.log" \
        "$scratch/run/$side/frames" || failed=1
done
verdict 'MainMenuState|NetworkEntity|RakNetBackend|EventCountdownState|GameSceneGameState' 60 \
    "$scratch/run/host.log" "$scratch/run/join.log"
