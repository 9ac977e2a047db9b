#!/bin/sh
# The two-process race of run_online.sh (each computer drives a car of its own to the finish, by the game's
# unattended driver, beside the host's AI cars) with the joiner behind a relay of ours (tools/UdpRelay.cpp) that
# gives the link the faults named: a long round trip, or heavy loss. Checked: both computers connect and enter
# the game, the race starts on both (neither refuses the other's start), both come back into the lobby after the
# results, and neither loses the other on the way (no "left" before it is back in the lobby); the relay did lose
# or delay what it carried; and both logs agree on the race's start and on every lap and result
# (compare_online_logs.py; the poses are printed, not judged, as a link this poor leaves them behind).
# Usage: online_poor_link_run.sh <driven game> <source root> <relay program> <relay arguments>
set -u
game="$1"
root="$2"
relay="$3"
relay_args="$4"
. "$(dirname "$0")/online_pair.sh"
race_pair "host.log join.log" ONLINE_RUN_END_IN_LOBBY=1 PLATFORM_CLOSE_AFTER_FRAMES=8000 \
    ONLINE_RUN_RELAY="$relay" ONLINE_RUN_RELAY_ARGS="$relay_args"
refuse() {
    if grep -q "$2" "$scratch/run/$1.log"; then
        echo "the $1's log has: $(grep -m1 "$2" "$scratch/run/$1.log")"
        failed=1
    fi
}
for side in host join; do
    expect "$side" 'NetworkEntity::addPeer.*is connected'
    expect "$side" 'GameSceneGameState: event states EventCountdownState'
    expect "$side" 'GameSceneGameState: event states EventPlayingState'
    expect "$side" 'MainMenuState: back in the lobby'
    refuse "$side" 'which does not own the lobby'
    refuse "$side" 'game has started without being ready'
    refuse "$side" 'time .* s from now, sent by peer .* is refused'
    refuse "$side" 'Other Players already started to race'
    # The run ends both games once both are back in the lobby: a peer gone before that was lost on the way.
    lost=$(sed -n '/MainMenuState: back in the lobby/q;p' "$scratch/run/$side.log" | grep 'RakNetBackend::receive.* left')
    if [ -n "$lost" ]; then
        echo "the $side lost its peer before it was back in the lobby: $lost"
        failed=1
    fi
done
# Each human's result: its finish, or its end by the race's time-out (compare_online_logs.py checks that both
# computers give it and that no car was ended before the time-out).
for name in Host Guest; do
    expect host "RaceTrack: $name \(finished \|did not finish\)"
    expect join "RaceTrack: $name \(finished \|did not finish\)"
done
if ! grep -q '^UdpRelay: [0-9]* datagrams in, [0-9]* sent on' "$scratch/run/relay.log"; then
    echo "the relay did not report what it carried: $(tail -1 "$scratch/run/relay.log")"
    failed=1
fi
grep '^UdpRelay: [0-9]* datagrams in' "$scratch/run/relay.log"
python3 "$root/Tarvisk/src/program/tests/compare_online_logs.py" "$scratch/run/host.log" "$scratch/run/join.log" ||
    failed=1
verdict 'MainMenuState|NetworkEntity|RakNetBackend|EventCountdownState|GameSceneGameState|RaceTrack: .*(finished|did not)' \
    80 "$scratch/run/host.log" "$scratch/run/join.log"
