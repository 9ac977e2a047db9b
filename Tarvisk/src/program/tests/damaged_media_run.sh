#!/bin/sh
# The game headless with one damaged media file or folder, driven by the first-race script: the run must reach the
# race and go on racing, or stop at once, as the case says, ending well and with the damage logged as the given line
# says. Cases: "car" (the player's car file includes itself, so the car does not load: the player watches the race),
# "loading_screen" (the loading screen's movie is missing: the race loads without it), "hud" (the HUD's movie folder
# is empty: without the menu's movie no race can be started, and the game stops saying so, on standard error too,
# with exit code 1).
# Usage: damaged_media_run.sh <game> <source root> <case>
set -u
game="$1"
root="$2"
case="$3"
stops=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$scratch" || exit 2
sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$scratch/Tarvisk/bin/game_settings.cfg" || exit 2
# No picture is read here, and the software rasteriser takes most of a run's processor time: a quarter of the small
# run's pixels.
sed -i 's/^ResolutionWidth = .*/ResolutionWidth = 320/; s/^ResolutionHeight = .*/ResolutionHeight = 180/' \
    "$scratch/Tarvisk/bin/game_settings.cfg" || exit 2
media="$scratch/Tarvisk/media"
case "$case" in
car)
    # A copy of the files themselves (-L): the data root holds links, and the change below would go through one.
    rm "$media/vehicle_config" && cp -rL "$root/Tarvisk/media/vehicle_config" "$media/vehicle_config" || exit 2
    cp "$root/Tarvisk/src/tests/data/self_including.vehicle" "$media/vehicle_config/sandbox/VehicleConfig.vehicle" ||
        exit 2
    expected='player "Player" has no car that loads and watches the race as a spectator'
    ;;
loading_screen)
    rm "$media/hud" && mkdir "$media/hud" || exit 2
    for movie in "$root"/Tarvisk/media/hud/*; do
        [ "$(basename "$movie")" = loading_hud.swf ] || ln -s "$movie" "$media/hud/"
    done
    expected='no loading screen'
    ;;
hud)
    rm "$media/hud" && mkdir "$media/hud" || exit 2
    expected="the game stops: the main menu's movie"
    stops=1
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac
cd "$scratch/Tarvisk/bin" || exit 2
# The script starts the race at its frame 400 and the countdown lasts 4 s: some 200 frames of racing follow.
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=720 \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
    PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" "$game" > run.log 2> stderr.log
code=$?
cat stderr.log >> run.log
status=0
# A game that cannot go on ends with 1 and says why on standard error; every other case ends well.
if [ "$code" -ne "$stops" ]; then
    echo "the run ended with $code, not $stops"
    status=1
fi
if [ "$stops" -eq 1 ] && ! grep -qF "TarviskGame: $expected" stderr.log; then
    echo "standard error does not say: $expected"
    status=1
fi
if ! grep -qF "$expected" run.log; then
    echo "the log does not say: $expected"
    status=1
fi
if [ "$stops" -eq 0 ] && ! grep -q 'GameSceneGameState.*event states EventPlayingState' run.log; then
    echo "the race was not reached"
    status=1
fi
if [ "$stops" -eq 1 ] && grep -q 'MainMenuState: entered' run.log; then
    echo "the game went on to the menu"
    status=1
fi
if grep -q 'runtime error\|AddressSanitizer' run.log; then
    echo "the sanitizers reported a fault"
    status=1
fi
if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|WARNING|GameSceneGameState|MainMenuState' run.log | tail -40
fi
exit $status
