#!/bin/sh
# The first race headless at 320 x 180 for a number of frames, its mix written as a WAV file, then a sox check of
# that WAV against what the game logged, run in the game's working folder as
#   python3 <check> run.log <wav> [check arguments...]
# Used by the race's engine sound (Tarvisk/src/sound/tools/check_engine_wav.py, 800 frames: the start screen,
# the menu and the lobby, the grid and the race under way through its first gear changes) and by the ridge's
# sound nodes (check_race_sound_nodes.py, 1800 frames, until the player's first lap is over: the start gate's
# chime, the lowpass through the last bend, the playlist before the countdown and the first lap recorded and
# dumped under userdata) and by the announcer (Tarvisk/src/sound/tools/check_voice_wav.py, 3600 frames, to the
# finish: the last lap and the player's place heard in the speech band and found by their correlation with the
# spoken lines). RACE_WAV_PYTHON names the Python that runs the check (python3 by default; the announcer's needs
# numpy). Runs in a scratch working folder on a performance counter stepped a fixed amount per frame.
# Usage: race_wav_run.sh <TarviskGame> <source root> <frames> <check script> [check arguments...]
# RUN_KEEP_SOUND=<folder> keeps the WAV, the log and the check's output there.
set -u
game="$1"
root="$2"
frames="$3"
check="$4"
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$root/Tarvisk/src/program/tests/prepare_run_folder.sh" "$root" "$scratch" || exit 2
settings="$scratch/Tarvisk/bin/game_settings.cfg"
sh "$root/Tarvisk/src/program/tests/small_run_settings.sh" "$settings" || exit 2
# Nothing here looks at the pictures: the fewest pixels the game draws.
sed -i 's/^ResolutionWidth = .*/ResolutionWidth = 320/; s/^ResolutionHeight = .*/ResolutionHeight = 180/' "$settings"
cd "$scratch/Tarvisk/bin" || exit 2
ASAN_OPTIONS=detect_leaks=0 MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true} PLATFORM_CLOSE_AFTER_FRAMES=$frames \
    PLATFORM_PERF_COUNTER_STEP_US=33333 PLATFORM_MESSAGEBOX_ANSWER=IGNORE \
    PLATFORM_INPUT_SCRIPT="$root/Tarvisk/media/input/first_race.input" PLATFORM_FMOD_WAV_FILE="$scratch/race.wav" \
    "$game" > run.log 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    echo "the run ended with $code"
    tail -30 run.log
    exit 1
fi
"${RACE_WAV_PYTHON:-python3}" "$check" run.log "$scratch/race.wav" "$@" > check.txt 2>&1
code=$?
cat check.txt
if [ -n "${RUN_KEEP_SOUND:-}" ]; then
    mkdir -p "$RUN_KEEP_SOUND" && cp "$scratch/race.wav" run.log check.txt "$RUN_KEEP_SOUND"/
fi
exit "$code"
