#!/bin/sh
# The first race headless at 640 x 360 for a number of frames, a picture kept every second: through the start
# screen, the menu and the lobby onto the grid, the countdown and the race under way. The log and the pictures
# are left in the given folder (run.log, frames/frame_<n>.png) for the checks that read them.
# Runs in a scratch working folder on a performance counter stepped a fixed amount per frame. Another input script
# (the pad and keys of another race from the same menu) and another spacing of the pictures may be given.
# Usage: race_pictures_run.sh <TarviskGame> <source root> <folder> <frames> [<input script> [<picture every N frames>]]
set -u
game="$1"
root="$2"
out="$3"
frames="$4"
input="${5:-$root/Tarvisk/media/input/first_race.input}"
every="${6:-30}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$scratch" || exit 2
sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$scratch/Tarvisk/bin/game_settings.cfg" || exit 2
mkdir -p "$out/frames" || exit 2
cd "$scratch/Tarvisk/bin" || exit 2
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=$frames \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
    PLATFORM_INPUT_SCRIPT="$input" PLATFORM_D3D9_FRAMES_DIR="$out/frames" \
    PLATFORM_D3D9_FRAMES_EVERY=$every "$game" > "$out/run.log" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the run ended with $code"
    tail -30 "$out/run.log"
    exit 1
fi
