#!/bin/sh
# The two-process run of online_race_run.sh with both computers driving, so that the host's pictures can be
# checked: the host takes the lobby's third row (the driver of team 1, whose car is the green one) and the joiner
# its fifth (the driver of team 2, a red car), each by moving the lobby's focus to the row's Take button with the
# right arrow and pressing it with a typed Return. Those rows are free whichever of the two comes first. No AI
# cars race: the only red car in the host's pictures is then the joiner's. Neither player drives (their scripts
# only ready), so the race does not end; each game closes after its frames. Checked: both are peers and racers of
# each other and both races start, the host receives the joiner's car and its pictures from the countdown on show
# it (check_online_frames.py).
# Usage: online_host_view_run.sh <game> <source root>
set -u
game="$1"
root="$2"
. "$(dirname "$0")/online_pair.sh"
# Each side's script with the lobby keys put in before the frame it readies at. DirectInput's 205 is the right
# arrow, 28 Return. The host's keys come once it is in its lobby, the joiner's once it has joined (as its ready).
with_keys() {
    script="$1"
    ready="$2"
    rights="$3"
    at="$4"
    if ! grep -q "^frame $ready\$" "$script"; then
        echo "$(basename "$script") no longer readies at frame $ready; this run's lobby keys need moving"
        return 1
    fi
    sed -n "/^frame $ready\$/q;p" "$script"
    i=0
    while [ "$i" -lt "$rights" ]; do
        printf 'frame %d\nkey 205 down\nframe %d\nkey 205 up\n' $((at + 4 * i)) $((at + 4 * i + 2))
        i=$((i + 1))
    done
    printf 'frame %d\nkey 28 down\nchar 13\nframe %d\nkey 28 up\n' $((at + 30)) $((at + 32))
    sed -n "/^frame $ready\$/,\$p" "$script"
}
media="$root/Tarvisk/media/input"
with_keys "$media/first_race_host.input" 900 2 200 > "$scratch/host_keys.input" || exit 1
with_keys "$media/first_race_join.input" 450 4 380 > "$scratch/join_keys.input" || exit 1
# Frames enough for the lobby, the ten-second countdown once both are ready and some seconds of the race.
race_pair "host.log join.log" ONLINE_RUN_HOST_INPUT="$scratch/host_keys.input" \
    ONLINE_RUN_JOIN_INPUT="$scratch/join_keys.input" ONLINE_RUN_AI=false ONLINE_RUN_HOST_EVERY=10 \
    PLATFORM_CLOSE_AFTER_FRAMES=1800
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
