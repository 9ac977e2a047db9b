#!/bin/sh
# The same race once more, headless, its mix written as a WAV file, but without the human player's body and seat
# sounds (without_human_sounds.py): the race WAV check (check_race_wav.py --without) takes this mix from the full
# race's, which leaves those sounds alone, unmasked by the other cars'. The race is the same one: the performance
# counter is stepped a fixed amount per frame, the pad follows the same input script, and the game settings are
# the full race's. Runs in a scratch working folder.
# Usage: race_without_human_sounds.sh <TarviskGame> <data root> <frames> <game_settings.cfg> <wav> <log>
set -u
game="$1"
root="$2"
frames="$3"
settings="$4"
wav="$5"
log="$6"
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$scratch" || exit 2
cp "$settings" "$scratch/Tarvisk/bin/game_settings.cfg" || exit 2
python3 "$here/without_human_sounds.py" "$scratch" || exit 2
cd "$scratch/Tarvisk/bin" || exit 2
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=$frames \
    PLATFORM_PERF_COUNTER_STEP_US="${PLATFORM_PERF_COUNTER_STEP_US:-33333}" PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
    PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_FMOD_WAV_FILE="$wav" \
    PLATFORM_D3D9_FRAMES_DIR= "$game" > "$log" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the race without the human player's sounds ended with $code"
    tail -30 "$log"
    exit 1
fi
