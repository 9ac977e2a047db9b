#!/bin/sh
# The start of the first race played twice on the GL device, headless, every picture kept: once as the game
# plays it and once with a switch of the game's environment set to 0, then the two runs compared by a check
# that takes their folders (each with run.log and frames/). Both runs go side by side in scratch folders,
# removed at the end; with RUN_KEEP_FRAMES=<folder> the pictures and logs are kept there, under on/ and off/.
#   wheel particles: TARVISK_WHEEL_PARTICLES over 720 frames (the race starts at frame 424; 280 frames later
#     the field has spread over the first bends), compare_wheel_particle_frames.py;
#   the smoke stack's plume: TARVISK_PARTICLES over the 430 frames of the countdown, check_plume_frames.py.
# Usage: on_off_run.sh <game> <root> <frames> <switch variable> <check script>
set -u
game="$1"
root="$2"
frames="$3"
switch="$4"
check="$5"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
play() {
    run="$scratch/$1"
    mkdir -p "$run/frames"
    sh "$root/Tarvisk/src/program/prepare_run_folder.sh" "$root" "$run/game" || return 2
    sh "$root/Tarvisk/src/program/small_run_settings.sh" "$run/game/Tarvisk/bin/game_settings.cfg" || return 2
    (cd "$run/game/Tarvisk/bin" && env "$switch=$2" ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=true \
        PLATFORM_CLOSE_AFTER_FRAMES=$frames PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
        PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_D3D9_FRAMES_DIR="$run/frames" \
        PLATFORM_D3D9_FRAMES_EVERY=1 "$game" > "$run/run.log" 2>&1)
    code=$?
    if [ "$code" -ne 0 ]; then
        echo "the run $1 ended with $code"
        tail -30 "$run/run.log"
        return 1
    fi
}
play on 1 &
on=$!
play off 0 &
off=$!
failed=0
wait "$on" || failed=1
wait "$off" || failed=1
if [ -n "${RUN_KEEP_FRAMES:-}" ]; then
    mkdir -p "$RUN_KEEP_FRAMES"
    for side in on off; do
        rm -rf "${RUN_KEEP_FRAMES:?}/$side" && mkdir -p "$RUN_KEEP_FRAMES/$side" &&
            cp -r "$scratch/$side/frames" "$scratch/$side/run.log" "$RUN_KEEP_FRAMES/$side/"
    done
fi
[ "$failed" -eq 0 ] || exit 1
python3 "$check" "$scratch/on" "$scratch/off"
