#!/bin/sh
# The two-process run of online_race_run.sh with both computers driving (<game> is TarviskGameDriven) and no AI
# cars, so that the host's pictures can be checked: the host takes the lobby's third row (the driver of team 1,
# whose car is the blue one) and the joiner its fifth (the driver of team 2, a red car); the only red car in the
# host's pictures is then the joiner's. The race does not end: each game closes after its frames. Checked: both
# are peers and racers of each other and both races start, the host receives the joiner's car and its pictures
# from the countdown on show it, its own race moving on (check_online_frames.py). The meet's runs
# (online_meet_run.sh, and the relay's and the rogue's over it) make each of these checks on both sides with the
# AI cars racing too, whose paint is neither driver's.
# Usage: online_host_view_run.sh <game> <source root>
set -u
game="$1"
root="$2"
. "$(dirname "$0")/online_pair.sh"
# Frames enough for the lobby, the ten-second countdown once both are ready and some seconds of the race.
race_pair "host.log join.log" ONLINE_RUN_AI=false ONLINE_RUN_HOST_EVERY=10 PLATFORM_CLOSE_AFTER_FRAMES=1800
for side in host join; do
    expect "$side" 'NetworkEntity::addPeer.*is connected'
    expect "$side" 'GameSceneGameState: event states EventCountdownState'
    expect "$side" 'GameSceneGameState: event states EventPlayingState'
done
# The roles: each drives a car of its own.
expect host 'MainMenuState: racers.* Guest(CT_NETWORK class 1 team 2 '
expect host 'MainMenuState: racers.* Host(CT_HUMAN class 1 team 1 '
expect join 'MainMenuState: racers.* Guest(CT_HUMAN class 1 team 2 '
expect join 'MainMenuState: racers.* Host(CT_NETWORK class 1 team 1 '
expect host 'NetworkVehicleController: Guest sent at'
python3 "$root/Tarvisk/src/program/tests/check_online_frames.py" "$scratch/run/host.log" "$scratch/run/host/frames" ||
    failed=1
verdict 'MainMenuState|NetworkEntity|RakNetBackend|GameSceneGameState' 60 "$scratch/run/host.log" "$scratch/run/join.log"
