#!/bin/sh
# The two-process run of online_race_run.sh in a scratch folder, checked from both logs: the joiner reaches the
# host and its lobby, each computer has the other as a peer, both enter the game from the lobby and both races
# start (the owner's enter-game time and the race's countdown reached both). Neither may refuse anything the
# other sent or lose the other before the race starts.
# Usage: online_meet_run.sh <game> <source root>
set -u
game="$1"
root="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/online_race_run.sh" "$game" "$root" "$scratch/run" 900 || {
    tail -20 "$scratch/run/host.log" "$scratch/run/join.log" 2>/dev/null
    exit 1
}
failed=0
expect() {
    if ! grep -q "$2" "$scratch/run/$1.log"; then
        echo "the $1's log lacks: $2"
        failed=1
    fi
}
refuse() {
    if grep -q "$2" "$scratch/run/$1.log"; then
        echo "the $1's log has: $(grep -m1 "$2" "$scratch/run/$1.log")"
        failed=1
    fi
}
for side in host join; do
    expect "$side" 'MainMenuState: in the lobby "Player'"'"'s game"'
    expect "$side" 'NetworkEntity::addPeer.*is connected'
    expect "$side" 'GameSceneGameState: event states EventCountdownState'
    expect "$side" 'GameSceneGameState: event states EventPlayingState'
    refuse "$side" 'which does not own the lobby'
    refuse "$side" 'which is not connected, are ignored'
    refuse "$side" 'game has started without being ready'
done
# The race starts after both have entered: neither lost the other on the way.
for side in host join; do
    before=$(sed -n '/EventPlayingState/q;p' "$scratch/run/$side.log" | grep -c 'RakNetBackend::receive.*left')
    if [ "$before" -ne 0 ]; then
        echo "the $side lost its peer before the race started"
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    grep -h -E 'MainMenuState|NetworkEntity|RakNetBackend|EventCountdownState|GameSceneGameState' \
        "$scratch/run/host.log" "$scratch/run/join.log" | head -60
fi
exit "$failed"
