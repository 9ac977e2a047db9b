#!/bin/sh
# The start of the first race played twice on the GL device, headless, every picture kept: once as the game
# plays it and once with TARVISK_WHEEL_PARTICLES=0, which loads no car's wheel particles. The cars must drive
# the same race in both (the particles draw from a random stream of their own), and the boxes about the cars on
# the road must show the dust, gravel, sparks and flames in the first run only
# (compare_wheel_particle_frames.py). Both runs go side by side in scratch folders, removed at the end; with
# RUN_KEEP_FRAMES=<folder> the pictures and logs are kept there, under on/ and off/.
# Usage: wheel_particles_run.sh <game> <root>
set -u
game="$1"
root="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The race starts at frame 424; 280 frames later the field has spread over the first bends.
frames=720
play() {
    run="$scratch/$1"
    mkdir -p "$run/frames"
    sh "$root/Tarvisk/src/program/prepare_run_folder.sh" "$root" "$run/game" || return 2
    sh "$root/Tarvisk/src/program/small_run_settings.sh" "$run/game/Tarvisk/bin/game_settings.cfg" || return 2
    (cd "$run/game/Tarvisk/bin" && TARVISK_WHEEL_PARTICLES="$2" ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=true \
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
python3 "$root/Tarvisk/src/program/compare_wheel_particle_frames.py" "$scratch/on" "$scratch/off"
