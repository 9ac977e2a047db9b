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
. "$(dirname "$0")/on_off_pair.sh"
play() {
    mkdir -p "$1/frames"
    sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$1/game" || return 2
    sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$1/game/Tarvisk/bin/game_settings.cfg" || return 2
    (cd "$1/game/Tarvisk/bin" && env "$switch=$2" ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} \
        PLATFORM_CLOSE_AFTER_FRAMES=$frames PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
        PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_D3D9_FRAMES_DIR="$1/frames" \
        PLATFORM_D3D9_FRAMES_EVERY=1 "$game" > "$1/run.log" 2>&1)
}
keep() { mkdir -p "$2" && cp -r "$1/frames" "$1/run.log" "$2/"; }
on_off_pair "$5"
